#pragma once

// What the read-only image-buffer and vector-buffer memory sets share: a list of shared
// elements handed in through setBuffer and never changed, a braced-UUID name, refusals of
// every change, and reads of an element's attributes. The element type needs
// getAllAttributes(); the sets add the reads that depend on it.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include <QFileInfo>
#include <QString>
#include <QUuid>

#include <memory>
#include <utility>
#include <vector>

namespace SetApi
{
template <typename Buffer>
class BufferMemorySetBase : public C_SetBase
{
public:
    using Element = std::shared_ptr<Buffer const>;

    void CreateUniqueName() { m_name = QUuid::createUuid().toString(QUuid::WithBraces); }
    void setName(const QString& name) { m_name = name; }
    //! Grows the set with null elements up to the index when needed; the element is shared.
    void setBuffer(Element buffer, unsigned int index)
    {
        if (index >= m_elements.size())
            m_elements.resize(std::size_t(index) + 1);
        m_elements[index] = std::move(buffer);
    }

    QString GetTypeIdentifier() const override { return m_typeIdentifier; }
    QString GetPath() const override { return m_name; }
    QString GetTitle() const override { return QFileInfo(m_name).fileName(); }
    bool IsOpen() const override { return true; }

    //! RTE::Exception "not implemented".
    void StoreBuffer(const BufferApi::I_Buffer*, unsigned int) override { notImplemented(); }
    //! RTE::Exception "not implemented".
    void AppendBuffer(const BufferApi::I_Buffer*) override { notImplemented(); }
    //! RTE::Exception "not implemented".
    void removeItem(unsigned int) override { notImplemented(); }
    bool supportsRemoveItem() const override { return false; }

    //! Per frame a copy of its attributes and its four scales; the global attributes copied.
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override
    {
        return element(index).getAllAttributes();
    }
    using C_SetBase::GetAttributes;

    bool isEmpty() const override { return m_elements.empty(); }
    unsigned int getSize() const override { return static_cast<unsigned int>(m_elements.size()); }
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override
    {
        count = getSize();
        first = 0;
        last = count == 0 ? 0 : count - 1;
    }
    //! Releases all elements; the set stays open.
    void Close() override { m_elements.clear(); }

protected:
    explicit BufferMemorySetBase(QString typeIdentifier) : m_typeIdentifier(std::move(typeIdentifier))
    {
        CreateUniqueName();
    }

    //! RTE::VerificationFailed "Invalid set index" for an index ≥ size, "Set index %1 holds
    //! no buffer" for a null element.
    const Buffer& element(unsigned int index) const
    {
        if (index >= m_elements.size())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
        if (!m_elements[index])
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds no buffer").arg(index));
        return *m_elements[index];
    }

private:
    [[noreturn]] static void notImplemented() { RTE_THROW(RTE::Exception, QStringLiteral("not implemented")); }

    std::vector<Element> m_elements;
    QString m_name;
    QString m_typeIdentifier;
};
} // namespace SetApi
