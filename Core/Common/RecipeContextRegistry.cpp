/*
 * Holds the contexts a host registers, in a vector that owns them and keeps their order of
 * registration. Names are not cached: a lookup asks the contexts anew and ignores case, and
 * adding, removing and getting all rest on that one search. The process-wide instance is made on
 * first use.
 */
#include "Core/Common/RecipeContextRegistry.h"

#include "Core/Common/Exception.h"

#include <QRegularExpression>

namespace RTE
{
RecipeContext::~RecipeContext() = default;

RecipeContextRegistry::RecipeContextRegistry() = default;

RecipeContextRegistry::~RecipeContextRegistry()
{
    clear();
}

bool RecipeContextRegistry::isValidContextName(const QString& name)
{
    static const QRegularExpression rule = [] {
        QString excluded;
        // Each character is escaped because a bare backslash would act as an escape inside the
        // bracket expression.
        for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
            excluded += QRegularExpression::escape(QString(c));
        return QRegularExpression(QStringLiteral("^[^%1]*$").arg(excluded));
    }();
    // The rule alone would let these through: its star matches an empty text, and a dot isn't
    // excluded.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return rule.match(name).hasMatch();
}

void RecipeContextRegistry::add(std::unique_ptr<RecipeContext> context)
{
    if (!context)
        RTE_THROW(Exception, QStringLiteral("Bad RecipeContextRegistry::add(): Null context"));
    const QString name = context->name();
    if (!isValidContextName(name))
        RTE_THROW(Exception, QStringLiteral("Bad RecipeContextRegistry::add(): Invalid context name"));
    // A "scanner" beside "Scanner" is refused, since both would share one sub-folder where file
    // names ignore case.
    if (find(name) != -1)
        RTE_THROW(Exception, QStringLiteral("Bad RecipeContextRegistry::add(): Context does already exist"));
    m_contexts.push_back(std::move(context));
}

bool RecipeContextRegistry::contains(const QString& name) const
{
    return find(name) != -1;
}

int RecipeContextRegistry::find(const QString& name) const
{
    for (std::size_t i = 0; i < m_contexts.size(); ++i)
        if (m_contexts[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void RecipeContextRegistry::remove(const QString& name)
{
    const int index = find(name);
    if (index != -1)
        m_contexts.erase(m_contexts.begin() + index);
}

void RecipeContextRegistry::clear()
{
    // A vector promises no order of destruction for its elements, so they are taken off one by one
    // from the back.
    while (!m_contexts.empty())
        m_contexts.pop_back();
}

std::vector<QString> RecipeContextRegistry::entries() const
{
    std::vector<QString> names;
    names.reserve(m_contexts.size());
    for (const auto& context : m_contexts)
        names.push_back(context->name());
    return names;
}

RecipeContext* RecipeContextRegistry::get(const QString& name) const
{
    const int index = find(name);
    return index == -1 ? nullptr : m_contexts[index].get();
}

RecipeContextRegistry& recipeContextRegistry()
{
    static RecipeContextRegistry registry;
    return registry;
}
} // namespace RTE
