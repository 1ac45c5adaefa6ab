#pragma once

#include <QString>

namespace RTE
{
//! A receiver of attributes: text values and arrays of numbers under a key. A sink copies
//! whatever it keeps before it returns; the key and the values belong to the caller.
class I_AttributesSink
{
public:
    virtual ~I_AttributesSink() = default;

    virtual void Add(const QString& key, const QString& value) = 0;
    virtual void AddArray(const QString& key, unsigned long count, const unsigned short* values) = 0;
    virtual void AddArray(const QString& key, unsigned long count, const int* values) = 0;
    virtual void AddArray(const QString& key, unsigned long count, const float* values) = 0;
    virtual void AddArray(const QString& key, unsigned long count, const double* values) = 0;
};
} // namespace RTE
