/*
 * Fills and searches lists whose live entries are the first FCount slots; slots beyond are
 * leftovers awaiting reuse.
 */
#include "platform/phppack/PHPVariables.h"

#include "platform/win/Strings.h"

namespace phppack {

// The returned reference may dangle once a later Add grows the vector.
TPHPVariable& TPHPVariables::Add()
{
    if (FCount == FItems.size())
        FItems.emplace_back();
    auto& item = FItems[FCount++];
    // A reused slot still holds its earlier text.
    item.Name.clear();
    item.Value.clear();
    return item;
}

TPHPVariable& TPHPVariables::Add(std::string_view name, std::string_view value)
{
    auto& item = Add();
    item.Name.assign(name);
    item.Value.assign(value);
    return item;
}

TPHPVariable* TPHPVariables::ByName(std::string_view name)
{
    for (auto& item : *this)
        if (win::SameText(item.Name, name))
            return &item;
    return nullptr;
}

void TPHPHeaders::Add(std::string_view header)
{
    if (FCount == FItems.size())
        FItems.emplace_back();
    // Overwrites whatever a reused slot held.
    FItems[FCount++].assign(header);
}

} // namespace phppack
