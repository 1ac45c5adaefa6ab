#pragma once

#include "Core/Common/OperatingSystem/SystemAttributes.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>

//! Leaves the process's system attributes empty for the test and restores them after.
class NoSystemAttributes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = SetApi::SystemAttributes::Get();
        SetApi::SystemAttributes::Tests::ClearRegistry();
    }
    void TearDown() override
    {
        SetApi::SystemAttributes::Tests::ClearRegistry();
        for (const auto& [name, value] : m_saved)
            SetApi::SystemAttributes::Register(name, value);
    }

private:
    std::map<QString, QString> m_saved;
};
