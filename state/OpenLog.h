// The logs that a user can name:
//
//    FILE.db                                       a SQLite file of this machine
//    redis://USER:PASSWORD@HOST:PORT/PREFIX        a Redis server; user, password and prefix may be left out
//    unix://USER:PASSWORD@/PATH.sock?PREFIX        the same on a socket
//
//    std::unique_ptr<Vor::TurnSink> const sink = State::openSink( where );
//
// A server is reached when it is first used, and again at each use after it was lost; a file is opened at once.
#pragma once

#include "framework/AttributeLog.h"

#include <memory>
#include <string>

namespace State {

/// Throws Input::InputError for a place that is none, and Vor::LogUnavailableException where it cannot be opened now.
std::unique_ptr<Vor::TurnSink> openSink( std::string const & where );
std::unique_ptr<Vor::LogSource> openSource( std::string const & where );
/// Before the first turn of a new generation: makes the server of the place, which copied another, one that is written.
/// A file is as it is. Throws Input::InputError and Vor::LogUnavailableException.
void takeOver( std::string const & where );
/// The place without its password, for messages.
std::string placeText( std::string const & where );

}   // namespace State
