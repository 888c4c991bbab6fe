// The logs that a user can name:
//
//    FILE.db                                       a SQLite file of this machine
//    redis://USER:PASSWORD@HOST:PORT/PREFIX        a Redis server; user, password and prefix may be left out
//    unix://USER:PASSWORD@/PATH/TO/redis.sock      the same on a socket
//
//    std::unique_ptr<Vor::TurnSink> const sink = State::openSink( where );
#pragma once

#include "framework/AttributeLog.h"

#include <memory>
#include <string>

namespace State {

/// Throws Input::InputError for a place that is none, and Vor::LogUnavailableException where it cannot be opened now.
std::unique_ptr<Vor::TurnSink> openSink( std::string const & where );
std::unique_ptr<Vor::LogSource> openSource( std::string const & where );
/// The place without its password, for messages.
std::string placeText( std::string const & where );

}   // namespace State
