#include "Core/Sets/C_Set.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
I_FileBasedSet::~I_FileBasedSet() = default;

C_Set::C_Set(const QString& path)
{
    m_path = path;
}

C_Set::C_Set(const QString& path, const QString& title, E_SetType type)
{
    m_path = path;
    (void)title;
    (void)type;
}

C_Set::~C_Set() = default;

std::unique_ptr<C_Set> C_Set::Open(const QString& path)
{
    return std::make_unique<C_Set>(path);
}

std::unique_ptr<C_Set> C_Set::Create(const QString& path, const QString& title, E_SetType type)
{
    return std::make_unique<C_Set>(path, title, type);
}

QString C_Set::GetTypeIdentifier() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetPath() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetTitle() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::IsOpen() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetSourceMapping(unsigned int, unsigned int, unsigned int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetSourceName(const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetSourceSet() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

unsigned int C_Set::GetSourceIndex(unsigned int) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

I_Set::E_SetType C_Set::GetSetType() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::WriteSetFile()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::SetPackTypeWord(BufferApi::BufferPackType_t)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::SetPackTypeFloat(BufferApi::BufferPackType_t)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::EnablePlaneWiseIM7StorageForWord()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::EnablePlaneWiseIM7StorageForFloat()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::supportsRemoveItem() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::Close()
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::GetParameter(const std::string&, QString&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::SetParameter(const std::string&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::GetParameter(const std::string&, int&) const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::SetParameter(const std::string&, int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::GetFullName() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

QString C_Set::readTypeIdentifier() const
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetType(E_SetType)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetTitle(const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetTime(const std::string&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetGroups(const std::string&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::SetComment(const std::string&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

void C_Set::AddParameter(const std::string&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::setParameterAndWrite(const std::string&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

bool C_Set::setParameterAndWrite(const std::string&, int)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateRecordingSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateImageSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateVectorSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreatePlotSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateFolderSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateTrashCanSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreateCalibrationSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<C_Set> CreatePropertiesSet(const QString&, const QString&)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}
} // namespace SetApi
