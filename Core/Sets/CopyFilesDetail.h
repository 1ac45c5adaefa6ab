#pragma once

// How the worker of the file copier ends.

#include "Core/Common/Condition.h"

namespace SetApi::Detail
{
//! Runs the body of a copy and signals `finished` however it ends; an exception makes the
//! result false before the signal and is passed on, so that a waiting thread never waits
//! for a copy that has ended.
template <typename Body>
void runAndSignal(bool& result, RTE::Condition& finished, Body&& body)
{
    try
    {
        result = body();
    }
    catch (...)
    {
        result = false;
        finished.Signal();
        throw;
    }
    finished.Signal();
}
} // namespace SetApi::Detail
