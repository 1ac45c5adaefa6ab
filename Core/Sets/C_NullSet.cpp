/*
 * Answers the set interface with fixed results and one stored path, so a caller can hold it like
 * any other set. No method changes the object after construction, so no order of calls is needed.
 * Reads of data end in throwWithoutData, except the buffer-structure query, which throws its own
 * text. Removing items throws as well, while stores, appends, Close and the callbacks have empty
 * bodies.
 */
#include "Core/Sets/C_NullSet.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"

#include <QFileInfo>

namespace SetApi
{
C_NullSet::C_NullSet(const QString& path) : m_path(path) {}

C_NullSet::~C_NullSet() = default;

QString C_NullSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_NULL;
}

QString C_NullSet::GetPath() const
{
    return m_path;
}

QString C_NullSet::GetTitle() const
{
    // A path "D/sets/run7" gives "run7"; an empty path gives an empty title.
    return QFileInfo(m_path).fileName();
}

bool C_NullSet::IsOpen() const
{
    return false;
}

void C_NullSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int) {}

void C_NullSet::AppendBuffer(const BufferApi::I_Buffer*) {}

// Declared noreturn, which lets the value-returning methods end with this call and have no return
// statement.
void C_NullSet::throwWithoutData() const
{
    RTE_THROW(RTE::Exception, QStringLiteral("Null set without data: ") + m_path);
}

std::unique_ptr<BufferApi::I_Buffer> C_NullSet::LoadBuffer(unsigned int) const
{
    throwWithoutData();
}

void C_NullSet::store(const DataObjects::Variant&, unsigned int) {}

void C_NullSet::append(const DataObjects::Variant&) {}

std::unique_ptr<DataObjects::Variant> C_NullSet::load(unsigned int) const
{
    throwWithoutData();
}

std::unique_ptr<DataObjects::ImageVariant> C_NullSet::loadPlane(unsigned int, unsigned int, unsigned int) const
{
    throwWithoutData();
}

DataObjects::BufferStructureInformation C_NullSet::GetBufferStructureInformation(unsigned int) const
{
    RTE_THROW(RTE::Exception, QStringLiteral("No buffer found in the set."));
}

DataObjects::GlobalAndFrameAttributes C_NullSet::GetAttributes(unsigned int) const
{
    throwWithoutData();
}

void C_NullSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    // A set with one item also has first and last at 0, so only the count tells that this one is
    // empty.
    count = 0;
    first = 0;
    last = 0;
}


unsigned int C_NullSet::GetSourceIndex(unsigned int) const
{
    return 1;
}


void C_NullSet::removeItem(unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("The method is not implemented."));
}

void C_NullSet::removeItemRange(unsigned int, unsigned int)
{
    RTE_THROW(RTE::Exception, QStringLiteral("The method is not implemented."));
}

void C_NullSet::Close() {}

void C_NullSet::ViewCallback_Set(const std::string&) {}

void C_NullSet::LoadCallback_Set(const std::string&) {}
} // namespace SetApi
