#include "Core/Sets/C_Set.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
bool C_Set::isEmpty() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

unsigned int C_Set::getSize() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::GetInfo(unsigned int&, unsigned int&, unsigned int&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::updateSize()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::map<int, QString> C_Set::getFileList(bool) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::UpdateFilenameMap(E_UpdateMode) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::AddFilenameToMap(unsigned int, const QString&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

unsigned int C_Set::GetIndexMin() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

unsigned int C_Set::GetIndexMax() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::isIndexExisting(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::filenameFor(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::GetNext(unsigned int&, QString&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetStorageName(bool, unsigned int, const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QFileInfo C_Set::BuildFileNameForBufferIndex(unsigned int, const QString&, const QString&, const QString&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetParameterStrFromFileName(const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}
} // namespace SetApi
