#pragma once
// The automation object: what a client (a logger, a contest program) reads and changes in Nuvex,
// and the picked-word event it receives.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/com/ComServer.h"

namespace nuvex {

enum NuvexXDispId : int {
    DispGetRxLength = 1,
    DispGetRxText,
    DispClearRxText,
    DispGetInterfaceOptions,
    DispSetInterfaceOptions,
    DispShowSetup,
    DispSaveSetup,
    DispGetFreqs,
    DispHideShow,
    DispBeforeDisconnect,
};
inline constexpr int DispOnCommandEx = 2;

// The type information of the class: "Nuvex.NuvexX", interface "Nuvex.INuvexX", events
// "Nuvex.INuvexXEvents", version 1.3, at most 5 sinks per object.
const com::TTypeInfo& NuvexXTypeInfo();

class TNuvexXImpl : public com::TComObject {
public:
    // Attaching: takes the first free client slot and disables the ways to close the window.
    TNuvexXImpl();
    // Detaching: frees the slot; the last object gives the close back.
    ~TNuvexXImpl() override;
    com::TValues Invoke(int dispId, const com::TValues& args) override;

    int32_t GetRxLength();
    com::WideString GetRxText(int32_t startPosition);
    void ClearRxText();
    void GetInterfaceOptions(int32_t& exDllChannel, int32_t& inputSoundCard);
    void SetInterfaceOptions(int32_t exDllChannel, int32_t inputSoundCard);
    void ShowSetup(int32_t pageNum);
    void SaveSetup();
    void GetFreqs(int32_t& rxFreq, int32_t& txFreq);
    void HideShow(int32_t show);
    void BeforeDisconnect();

    void FireOnCommandEx(uint32_t commandW, uint32_t commandL, const com::WideString& commandText);

    int32_t ClientSlot = -1;
};

inline constexpr std::size_t ComClientSlots = 8;
// The objects that receive events, by slot; and the number of live objects (may exceed the slots).
extern std::array<TNuvexXImpl*, ComClientSlots> ComClients;
extern std::atomic<int32_t> ComClientCount;

} // namespace nuvex
