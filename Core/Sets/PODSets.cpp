/*
 * Provides the set types for decomposition results and makes them known to the set factory.
 * Creating or opening goes from the factory through the function templates below to the generic
 * base class, which does the work on disk. Size and emptiness take the other direction: each query
 * asks the factory for the sub set below the set's own path, and no handle to it is kept here
 * between calls.
 */
#include "Core/Sets/PODSets.h"

#include "Core/Sets/C_SetFactory.h"

#include <QDir>

#include <memory>

namespace SetApi
{
namespace
{
const QString DataSetName = QStringLiteral("spatial eigenmodes");

// Builds the sub set's path from the POD set's path, so "D/POD" gives "D/POD/spatial eigenmodes".
// The size queries come through here on every call, which is why the factory is asked to use its
// cache.
std::shared_ptr<I_Set> openDataSet(const QString& podSetPath)
{
    return C_SetFactory::Instance().Open(podSetPath + QLatin1Char('/') + DataSetName, true);
}

// The set is built first and then filled by CreateSet. If that call throws, the unique_ptr frees
// the half-made set and the factory gets the exception instead of a set.
template <typename PODSet>
std::unique_ptr<I_Set> createPODSet(const QString& path, const QString& title, const QString& identifier)
{
    auto set = std::make_unique<PODSet>();
    set->CreateSet(path, title, identifier);
    return set;
}

// No identifier is passed on opening: the class chosen by the template argument already fixes what
// GetTypeIdentifier answers.
template <typename PODSet>
std::unique_ptr<I_Set> openPODSet(const QString& path)
{
    auto set = std::make_unique<PODSet>();
    set->OpenSet(path);
    return set;
}
} // namespace

PODSetBase::~PODSetBase() = default;

bool PODSetBase::isEmpty() const
{
    return openDataSet(GetPath())->isEmpty();
}

unsigned int PODSetBase::getSize() const
{
    return openDataSet(GetPath())->getSize();
}

QString PODSetBase::GetSourceSet() const
{
    QDir folder(GetPath());
    // cdUp leaves the folder unchanged when it cannot go up, so its result needs no test:
    // "D/Set/POD" gives "D/Set", a root gives itself.
    folder.cdUp();
    return folder.absolutePath();
}

PODImageSet::~PODImageSet() = default;

QString PODImageSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_POD_IMAGE;
}

PODVectorSet::~PODVectorSet() = default;

QString PODVectorSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_POD_VECTOR;
}

// Registrations with the set factory while the library loads; they come after the
// identifier constants of this file. The set type given to the create-with-type function
// does not matter: a POD set has none.
#define SETAPI_POD_SET_REGISTRAR(Suffix, Class)                                                                        \
    class SetRegister##Suffix                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        SetRegister##Suffix()                                                                                          \
        {                                                                                                              \
            C_SetFactory::Instance().registerIdentifier(                                                               \
                Suffix,                                                                                                \
                [](const QString& path, const QString& title) { return createPODSet<Class>(path, title, Suffix); },    \
                openPODSet<Class>,                                                                                     \
                [](const QString& path, const QString& title, I_Set::E_SetType) {                                      \
                    return createPODSet<Class>(path, title, Suffix);                                                   \
                });                                                                                                    \
        }                                                                                                              \
    };                                                                                                                 \
    const SetRegister##Suffix register##Suffix;

// The first argument serves both as the registered identifier and, pasted, as part of the class
// and variable names, so each identifier can be registered only once here.
SETAPI_POD_SET_REGISTRAR(SET_TYPE_ID_POD_IMAGE, PODImageSet)
SETAPI_POD_SET_REGISTRAR(SET_TYPE_ID_POD_VECTOR, PODVectorSet)

#undef SETAPI_POD_SET_REGISTRAR
} // namespace SetApi
