#pragma once

// Helpers of the tests of frame-scale, preferred-units and AD trace files: exception
// capture, whole-file reads and writes, and readable scale comparisons.

#include "Core/Common/AttributesSink.h"
#include "Core/Common/Exception.h"

#include "Utils/LinearScale.h"
#include "Utils/QtPrinters.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <typeinfo>

namespace RecordingFilesTests
{
//! What a call threw: whether it was of type E, and its message. `thrown` is false when
//! the call returned.
struct Thrown
{
    bool thrown = false;
    bool ofType = false;
    std::string type;
    QString message;
};

template <typename E, typename Call>
Thrown thrownBy(Call&& call)
{
    Thrown result;
    try
    {
        call();
    }
    catch (const RTE::Exception& error)
    {
        result.thrown = true;
        result.ofType = dynamic_cast<const E*>(&error) != nullptr;
        result.type = typeid(error).name();
        result.message = error.message();
    }
    return result;
}

//! Expects the call to throw E (or a subclass) with exactly that message.
#define EXPECT_RTE_THROW(ExceptionType, call, expectedMessage)                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        const RecordingFilesTests::Thrown thrown_ = RecordingFilesTests::thrownBy<ExceptionType>([&] { call; });       \
        EXPECT_TRUE(thrown_.thrown) << "nothing thrown by " #call;                                                     \
        EXPECT_TRUE(thrown_.ofType) << #call " threw " << thrown_.type;                                                \
        EXPECT_EQ(thrown_.message, QString(expectedMessage));                                                          \
    } while (false)

//! A sink that only counts what it receives.
class RecordingSinkCount : public RTE::I_AttributesSink
{
public:
    void Add(const QString&, const QString&) override { ++calls; }
    void AddArray(const QString&, unsigned long, const unsigned short*) override { ++calls; }
    void AddArray(const QString&, unsigned long, const int*) override { ++calls; }
    void AddArray(const QString&, unsigned long, const float*) override { ++calls; }
    void AddArray(const QString&, unsigned long, const double*) override { ++calls; }

    int calls = 0;
};

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! The four values of a scale, comparable and printable.
struct ScaleValues
{
    double factor = 1.0;
    double offset = 0.0;
    QString unit;
    QString description;

    ScaleValues() = default;
    ScaleValues(double f, double o, QString u, QString d)
        : factor(f), offset(o), unit(std::move(u)), description(std::move(d))
    {
    }
    ScaleValues(const Hn::LinearScale& scale) // NOLINT: implicit on purpose, for comparisons
        : factor(scale.getFactor()), offset(scale.getOffset()), unit(scale.getUnit()),
          description(scale.getDescription())
    {
    }
    Hn::LinearScale scale() const { return Hn::LinearScale(factor, offset, unit, description); }
    bool operator==(const ScaleValues&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ScaleValues& s)
{
    return out << '{' << s.factor << ", " << s.offset << ", \"" << s.unit.toStdString() << "\", \""
               << s.description.toStdString() << "\"}";
}
} // namespace RecordingFilesTests
