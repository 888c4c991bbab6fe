// The log of two supervisors and of everyone who reads: a Redis server, version 7 or later.
//
//    State::RedisLog log( State::logPlace( "unix://writer:PASSWORD@/run/clockpath/redis.sock" ) );
//    State::RedisSource reader( State::logPlace( "redis://viewer:PASSWORD@198.51.100.7:6379" ) );
//
// A turn is one script: it adds the turn to a stream, with generation and number as its id, and then changes a hash for
// each entity. The server refuses what does not follow, which ends a writer that another has taken over from.
// docs/state.md names the keys.
//
// A turn is safe when a second server has it. Until one was seen there is none to wait for, and the server's own word
// is enough; from then on nothing is safe that a second server did not acknowledge, also while none is there.
//
// Neither connects before it is used; after a LogUnavailableException the next call connects again. Each step of a call
// may take a second, a snapshot five. Each object is used by one thread at a time.
#pragma once

#include "framework/AttributeLog.h"
#include "state/LogPlace.h"

#include <memory>

namespace State {

class RedisLog final : public Vor::TurnSink {
 public:
   static constexpr U64 usualTurnsMax = 1000;

   /// The stream keeps some more turns than that: it is cut where that is cheap.
   explicit RedisLog( LogPlace place, U64 turnsMax = usualTurnsMax );
   ~RedisLog() override;

   void append( Vor::LogTurn const & turn ) override;
   Vor::LogPosition end() override;
   /// Asks the second server, and looks what it has answered; never waits for it. So it is to be called again and again
   /// while a turn is not safe, as State::LogThread does.
   Vor::LogPosition safe() const override;

 private:
   struct Server;

   std::unique_ptr<Server> const server_;
};

class RedisSource final : public Vor::LogSource {
 public:
   explicit RedisSource( LogPlace place );
   ~RedisSource() override;

   Vor::LogPosition snapshot( Vor::LogBatch & all ) override;
   Got next( Vor::LogPosition after, Vor::LogBatch & into, Vor::LogPosition & last ) override;
   /// Stays the same when a connection is lost; it becomes readable when another may be tried.
   int wakeFd() const override;

 private:
   struct Stream;

   std::unique_ptr<Stream> const stream_;
};

/// Makes the server one that is written, where it copied another. Throws Vor::LogUnavailableException.
void takeOverServer( LogPlace const & place );

}   // namespace State
