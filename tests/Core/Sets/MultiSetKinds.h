#pragma once

// The multi sets that the tests of the set tools run over: the small fake multi set of the
// tests and the stored multi set of the library.

#include "FakeMultiSet.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"

#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace SetTests
{
struct MultiSetKind
{
    const char* name;
    //! A new, empty multi set at the path, titled after its folder.
    std::function<std::shared_ptr<SetApi::I_MultiSet>(const QString& path)> create;
};

inline const std::vector<MultiSetKind>& multiSetKinds()
{
    static const std::vector<MultiSetKind> kinds = {
        {"fake", [](const QString& path) -> std::shared_ptr<SetApi::I_MultiSet> { return FakeMultiSet::create(path); }},
        {"stored",
         [](const QString& path) -> std::shared_ptr<SetApi::I_MultiSet> {
             // Titled after its folder, as the fake one is.
             return SetApi::MultiSet::Create(path, QFileInfo(path).fileName(), SetApi::I_Set::SET_TYPE_IMAGE);
         }},
    };
    return kinds;
}

//! Creates an empty native set named `name` inside the multi set and lists it; its path.
inline QString addNativeSubSet(SetApi::I_MultiSet& multiSet, const QString& name)
{
    const QString path = multiSet.GetPath() + QStringLiteral("/") + name;
    SetApi::C_Set::Create(path, name, SetApi::I_Set::SET_TYPE_IMAGE)->Close();
    multiSet.AppendSubSet(name, {});
    return path;
}
} // namespace SetTests
