#include "Core/Sets/C_Set.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
void C_Set::removeItem(unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::removeItemRange(unsigned int, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::ReorganizeBufferFileNames()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QFileInfo C_Set::GetFileInfoForIndex(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::CopyBufferFromSet(const I_FileBasedSet&, unsigned int, unsigned int, CopyParameterValueSpec)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}
} // namespace SetApi
