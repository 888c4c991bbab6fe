#include "state/OpenLog.h"

#include "input/InputError.h"
#include "state/LogPlace.h"
#include "state/RedisLog.h"
#include "state/SqliteLog.h"

#include <sys/un.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace State {

namespace {

constexpr std::string_view usualPrefix = "clockpath";
constexpr int usualPort = 6379;
constexpr std::size_t socketPathMax = sizeof( sockaddr_un::sun_path ) - 1;

[[noreturn]] void throwNoPlace( std::string const & where, std::string const & what ) {
   throw Input::InputError(
      "the place of the state log: expected FILE.db, redis://USER:PASSWORD@HOST:PORT/PREFIX or "
      "unix://USER:PASSWORD@/PATH.sock?PREFIX, there is \"" +
      placeText( where ) + "\"" + what );
}

// Takes what stands before the mark off the text, and the mark; all of it where there is no mark.
std::string_view takeUntil( std::string_view & text, char mark ) {
   std::size_t const at = text.find( mark );
   std::string_view const taken = text.substr( 0, at );
   text.remove_prefix( at == std::string_view::npos ? text.size() : at + 1 );
   return taken;
}

// Where the @ stands that ends user and password, of which a password may hold others, and a path too.
std::size_t endOfWho( std::string_view where ) {
   std::size_t const beforePath = where.starts_with( "unix://" ) ? where.find( "@/" ) : std::string_view::npos;
   return beforePath == std::string_view::npos ? where.rfind( '@' ) : beforePath;
}

// Prefixes stand in the patterns of a server's access rules, so none of their marks may be in one.
bool isPrefix( std::string_view text ) {
   auto const isPlain = []( char c ) {
      return ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || ( c >= '0' && c <= '9' ) ||
             std::string_view( "_-.:/" ).find( c ) != std::string_view::npos;
   };
   return !text.empty() && std::ranges::all_of( text, isPlain );
}

// [HOST]:PORT where the host has colons itself; the port may be left out.
void hostIs( LogPlace & place, std::string_view text, std::string const & where ) {
   if ( text.starts_with( '[' ) ) {
      text.remove_prefix( 1 );
      place.host = takeUntil( text, ']' );
      if ( text.starts_with( ':' ) ) text.remove_prefix( 1 );
   } else {
      place.host = takeUntil( text, ':' );
   }
   place.port = usualPort;
   if ( !text.empty() ) {
      auto const [rest, error] = std::from_chars( text.data(), text.data() + text.size(), place.port );
      if ( error != std::errc() || rest != text.data() + text.size() || place.port < 1 || place.port > 65535 )
         throwNoPlace( where, ": its port is no number from 1 to 65535" );
   }
   if ( place.host.empty() ) throwNoPlace( where, ": it has no host" );
}

}   // namespace

LogPlace logPlace( std::string const & where ) {
   LogPlace place;
   bool const isSocket = where.starts_with( "unix://" );
   if ( !isSocket && !where.starts_with( "redis://" ) ) {
      if ( !where.ends_with( ".db" ) || where.find( "://" ) != std::string::npos ) throwNoPlace( where, "" );
      place.file = where;
      return place;
   }
   std::size_t const begin = where.find( "//" ) + 2;
   std::string_view rest = where;
   if ( std::size_t const end = endOfWho( where ); end != std::string::npos ) {
      std::string_view who = rest.substr( begin, end - begin );
      rest.remove_prefix( end + 1 );
      place.user = takeUntil( who, ':' );
      place.password = who;
   } else {
      rest.remove_prefix( begin );
   }
   if ( isSocket ) {
      place.socket = takeUntil( rest, '?' );
      if ( !place.socket.starts_with( '/' ) ) throwNoPlace( where, ": its path does not begin with /" );
      if ( place.socket.size() > socketPathMax ) throwNoPlace( where, ": its path is longer than a socket's may be" );
   } else {
      hostIs( place, takeUntil( rest, '/' ), where );
   }
   place.prefix = rest.empty() ? usualPrefix : rest;
   if ( !isPrefix( place.prefix ) ) throwNoPlace( where, ": its prefix has other than letters, digits and _-.:/" );
   return place;
}

std::unique_ptr<Vor::TurnSink> openSink( std::string const & where ) {
   LogPlace place = logPlace( where );
   if ( place.isFile() ) return std::make_unique<SqliteLog>( place.file );
   return std::make_unique<RedisLog>( std::move( place ) );
}

std::unique_ptr<Vor::LogSource> openSource( std::string const & where ) {
   LogPlace place = logPlace( where );
   if ( place.isFile() ) return std::make_unique<SqliteSource>( place.file );
   return std::make_unique<RedisSource>( std::move( place ) );
}

void takeOver( std::string const & where ) {
   LogPlace const place = logPlace( where );
   if ( !place.isFile() ) takeOverServer( place );
}

std::string placeText( std::string const & where ) {
   std::size_t const begin = where.find( "://" );
   std::size_t const end = endOfWho( where );
   if ( begin == std::string::npos || end == std::string::npos || end < begin + 3 ) return where;
   std::size_t const password = std::min( where.find( ':', begin + 3 ), end );
   return where.substr( 0, password ) + where.substr( password == begin + 3 ? end + 1 : end );
}

}   // namespace State
