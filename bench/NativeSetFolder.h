#pragma once

// A temporary folder of small native sets for the benchmarks of calls on many sets: each
// set a parameter file (title and type) beside its empty folder, named Run_<number>.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <stdexcept>

namespace Bench
{
struct NativeSetFolder
{
    //! Makes `count` sets Run_0..., numbered with `digits` digits (leading zeros).
    NativeSetFolder(int count, int digits)
    {
        if (!temporary.isValid())
            throw std::runtime_error("no temporary folder");
        for (int i = 0; i < count; ++i)
        {
            const QString path = QStringLiteral("%1/Run_%2").arg(temporary.path()).arg(i, digits, 10, QLatin1Char('0'));
            SetApi::C_DataSetParameter parameters;
            parameters.SetValue("SetTitle", QStringLiteral("Title %1").arg(i));
            parameters.SetValue("SetType", 0x100);
            QDir().mkpath(path);
            if (!SetApi::C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), parameters, {}))
                throw std::runtime_error("cannot write a parameter file");
            parameterBytes += QFileInfo(path + QStringLiteral(".set")).size();
            names.append(path);
        }
    }

    QTemporaryDir temporary;
    //! The sets' paths (without ".set"), in the order of their numbers.
    QStringList names;
    //! The bytes of every parameter file together.
    std::int64_t parameterBytes = 0;
};
} // namespace Bench
