#include "state/OpenLog.h"

#include "input/InputError.h"
#include "tests/state/Logs.h"

#include <gmock/gmock.h>

namespace State {
namespace {

std::string mistakeOf( std::string const & where ) {
   try {
      logPlace( where );
   } catch ( Input::InputError const & error ) {
      return error.what();
   }
   return "none";
}

TEST( OpenLogTest, AFile ) {
   EXPECT_EQ( logPlace( "/var/lib/agent.db" ).file, "/var/lib/agent.db" );
   EXPECT_TRUE( logPlace( "a.db" ).isFile() );
}

TEST( OpenLogTest, AServerByHostAndPort ) {
   LogPlace const place = logPlace( "redis://writer:a:b@c@198.51.100.7:7000/slot:2" );
   EXPECT_FALSE( place.isFile() );
   EXPECT_EQ( place.user, "writer" );
   EXPECT_EQ( place.password, "a:b@c" );
   EXPECT_EQ( place.host, "198.51.100.7" );
   EXPECT_EQ( place.port, 7000 );
   EXPECT_EQ( place.prefix, "slot:2" );
   EXPECT_EQ( place.socket, "" );
}

TEST( OpenLogTest, WhatIsLeftOut ) {
   LogPlace const place = logPlace( "redis://host" );
   EXPECT_EQ( place.user, "" );
   EXPECT_EQ( place.password, "" );
   EXPECT_EQ( place.port, 6379 );
   EXPECT_EQ( place.prefix, "clockpath" );
   EXPECT_EQ( logPlace( "redis://:secret@host/" ).password, "secret" );
   EXPECT_EQ( logPlace( "redis://:secret@host/" ).prefix, "clockpath" );
   EXPECT_EQ( logPlace( "redis://[fe80::1]:7000" ).host, "fe80::1" );
   EXPECT_EQ( logPlace( "redis://[fe80::1]:7000" ).port, 7000 );
   EXPECT_EQ( logPlace( "redis://[fe80::1]" ).port, 6379 );
}

TEST( OpenLogTest, AServerBySocket ) {
   LogPlace const place = logPlace( "unix://viewer:se@cret@/run/a@b/redis.sock?slot2" );
   EXPECT_EQ( place.user, "viewer" );
   EXPECT_EQ( place.password, "se@cret" );
   EXPECT_EQ( place.socket, "/run/a@b/redis.sock" );
   EXPECT_EQ( place.prefix, "slot2" );
   EXPECT_EQ( logPlace( "unix:///run/redis.sock" ).socket, "/run/redis.sock" );
   EXPECT_EQ( logPlace( "unix:///run/redis.sock" ).prefix, "clockpath" );
}

TEST( OpenLogTest, WhatIsNoPlaceIsToldAndItsPasswordIsNot ) {
   EXPECT_EQ(
      mistakeOf( "agent.json" ),
      "the place of the state log: expected FILE.db, redis://USER:PASSWORD@HOST:PORT/PREFIX or "
      "unix://USER:PASSWORD@/PATH.sock?PREFIX, there is \"agent.json\"" );
   for ( char const * const where :
         { "", "http://u:secret@host/x.db", "redis://", "redis://u:secret@", "redis://u:secret@host:0",
           "redis://u:secret@host:70000", "redis://u:secret@host:7x", "unix://u:secret@run/redis.sock",
           "redis://u:secret@host/a*", "unix://u:secret@/run/redis.sock?a b" } ) {
      EXPECT_THAT( mistakeOf( where ), testing::HasSubstr( "expected FILE.db" ) ) << where;
      EXPECT_THAT( mistakeOf( where ), testing::Not( testing::HasSubstr( "secret" ) ) ) << where;
   }
   EXPECT_THAT(
      mistakeOf( "unix://u:secret@/" + std::string( 107, 'x' ) ),
      testing::HasSubstr( "longer than a socket's may be" ) );
   EXPECT_EQ( mistakeOf( "unix://u:secret@/" + std::string( 106, 'x' ) ), "none" );
   EXPECT_THROW( openSink( "x" ), Input::InputError );
   EXPECT_THROW( openSource( "x" ), Input::InputError );
   EXPECT_THROW( takeOver( "x" ), Input::InputError );
}

TEST( OpenLogTest, APlaceIsShownWithoutItsPassword ) {
   EXPECT_EQ( placeText( "/var/lib/agent.db" ), "/var/lib/agent.db" );
   EXPECT_EQ( placeText( "redis://writer:a:b@c@host:7000/p" ), "redis://writer@host:7000/p" );
   EXPECT_EQ( placeText( "redis://:secret@host" ), "redis://host" );
   EXPECT_EQ( placeText( "redis://host:7000" ), "redis://host:7000" );
   EXPECT_EQ( placeText( "unix://viewer:secret@/run/a@b/redis.sock" ), "unix://viewer@/run/a@b/redis.sock" );
}

TEST( OpenLogTest, ALogIsOpenedByItsPlace ) {
   Input::Folder const folder;
   std::string const path = folder.path( "state.db" );
   auto const sink = openSink( path );
   sink->append( { { 1, 1 }, true, batchOf( { created( "/a" ) } ) } );
   EXPECT_THAT( snapshotOf( *openSource( path ) ), testing::ElementsAre( "create|/a|T|||" ) );
   takeOver( path );
   // A server is asked when it is used, not before.
   std::string const nowhere = "unix://" + folder.path( "none.sock" );
   EXPECT_THROW( openSink( nowhere )->end(), Vor::LogUnavailableException );
   LogBatch batch;
   EXPECT_THROW( openSource( nowhere )->snapshot( batch ), Vor::LogUnavailableException );
   EXPECT_THROW( takeOver( nowhere ), Vor::LogUnavailableException );
}

}   // namespace
}   // namespace State
