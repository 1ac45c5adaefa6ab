#pragma once

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace FrameDecoderTest
{
//! Runs the call and checks that it throws exactly E with that message.
template <typename E, typename F>
void expectThrowMessage(F&& call, const QString& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected: " << message.toStdString();
    }
    catch (const E& e)
    {
        EXPECT_EQ(e.message().toStdString(), message.toStdString());
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << "other exception: " << e.what();
    }
}
} // namespace FrameDecoderTest
