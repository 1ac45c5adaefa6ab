#pragma once

// Set types for the tests of the set layer.

#include "Core/Sets/C_SetBase.h"

#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace SetTests
{
//! A data object of no kind, for the operations that take one.
class NoVariant : public DataObjects::Variant
{
public:
    QString getTypeIdentifier() const override { return QString(); }
    DataObjects::GlobalAndFrameAttributes getAllAttributes() const override { return {}; }
    std::unique_ptr<Variant> createCopy() const override { return std::make_unique<NoVariant>(); }
};

//! Overrides only what the common base leaves pure.
class BareSet : public SetApi::C_SetBase
{
public:
    explicit BareSet(QString path = QString()) : m_path(std::move(path)) {}

    QString GetPath() const override { return m_path; }
    QString GetTitle() const override { return QFileInfo(m_path).fileName(); }
    bool IsOpen() const override { return m_open; }
    void Close() override { m_open = false; }

private:
    QString m_path;
    bool m_open = true;
};

//! An open set in memory whose buffers are only their attributes.
class AttributeSet : public BareSet
{
public:
    explicit AttributeSet(std::vector<DataObjects::GlobalAndFrameAttributes> buffers = {},
                          QString path = QStringLiteral("/data/run1"))
        : BareSet(std::move(path)), buffers(std::move(buffers))
    {
    }

    bool isEmpty() const override { return buffers.empty(); }
    unsigned int getSize() const override { return static_cast<unsigned int>(buffers.size()); }
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override
    {
        ++attributeReads;
        if (failReads)
            failReads(index);
        return buffers.at(index);
    }

    std::vector<DataObjects::GlobalAndFrameAttributes> buffers;
    //! Called before every read; may throw.
    std::function<void(unsigned int)> failReads;
    mutable int attributeReads = 0;
};
} // namespace SetTests
