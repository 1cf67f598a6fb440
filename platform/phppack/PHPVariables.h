#pragma once
// The runner's variable list: name and value pairs handed to a script as server variables, in list
// order. Names may repeat. Clear keeps the items' storage, so a list rebuilt for every request
// allocates nothing once it has grown to its usual size.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace phppack {

struct TPHPVariable {
    std::string Name;
    std::string Value;
};

class TPHPVariables {
public:
    std::size_t Count() const { return FCount; }
    TPHPVariable& Items(std::size_t i) { return FItems.at(Checked(i)); }
    const TPHPVariable& Items(std::size_t i) const { return FItems.at(Checked(i)); }
    TPHPVariable& Add();
    TPHPVariable& Add(std::string_view name, std::string_view value);
    void Clear() { FCount = 0; }
    // The first item whose name matches without regard to ASCII case; null when there is none.
    TPHPVariable* ByName(std::string_view name);

    TPHPVariable* begin() { return FItems.data(); }
    TPHPVariable* end() { return FItems.data() + FCount; }
    const TPHPVariable* begin() const { return FItems.data(); }
    const TPHPVariable* end() const { return FItems.data() + FCount; }

private:
    std::size_t Checked(std::size_t i) const { return i < FCount ? i : FItems.size(); }

    std::vector<TPHPVariable> FItems;
    std::size_t FCount = 0;
};

// The header lines the engine reported during the last run, in order, without the status line.
class TPHPHeaders {
public:
    std::size_t Count() const { return FCount; }
    std::string_view Header(std::size_t i) const { return FItems.at(i < FCount ? i : FItems.size()); }
    void Clear() { FCount = 0; }
    void Add(std::string_view header);

    const std::string* begin() const { return FItems.data(); }
    const std::string* end() const { return FItems.data() + FCount; }

private:
    std::vector<std::string> FItems;
    std::size_t FCount = 0;
};

} // namespace phppack
