/*
 * Lets automation clients read the received text, change settings and hear of picked words. Invoke
 * maps a dispatch number to a method and returns its results in the order the type description
 * declares. The constructor enters the object in ComClients, the table ExportField walks to fire
 * events, and ComClientCount keeps the window from being closed while clients exist. Methods that
 * need the window get it through Form, which throws if there is none yet.
 */
#include "nuvex/app/NuvexXImpl.h"

#include <cmath>

#include "nuvex/app/Settings.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/app/setupfrm.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/pelmorex/Pelmorex.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"

namespace nuvex {

// Free slots are null and may lie between used ones, so a walk over the table must test each
// entry.
std::array<TNuvexXImpl*, ComClientSlots> ComClients{};
std::atomic<int32_t> ComClientCount{0};

namespace {

constexpr int32_t HighestInputCard = 10;
constexpr const char* ExchangeInitError = "PELMOREX.DLL initialization error!";

using com::TValueType;

TRxForm& Form()
{
    if (!RxForm)
        throw com::EOleException("not ready");
    return *RxForm;
}

// The ways to close the window: the Exit command and the window system's close.
void AllowClose(bool on)
{
    if (!RxForm)
        return;
    RxForm->Exit->SetEnabled(on);
    RxForm->SetSystemCloseEnabled(on);
}

int32_t Long(const com::TValues& args, std::size_t i)
{
    // The value must already be an int32_t; std::get does not convert from another type.
    return std::get<int32_t>(args.at(i));
}

} // namespace

const com::TTypeInfo& NuvexXTypeInfo()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const com::TTypeInfo info = [] {
        com::TTypeInfo t;
        t.ProgId = "Nuvex.NuvexX";
        t.ClassName = "NuvexX";
        t.Interface = "Nuvex.INuvexX";
        t.EventInterface = "Nuvex.INuvexXEvents";
        t.Version = "1.3";
        t.MaxSinks = 5;
        // Names and types here must agree with the cases in Invoke: the second list gives the
        // results in the order Invoke returns them.
        t.Methods = {
            {DispGetRxLength, "GetRxLength", {}, {{"Length", TValueType::Long}}},
            {DispGetRxText, "GetRxText", {{"StartPosition", TValueType::Long}}, {{"RxText", TValueType::BStr}}},
            {DispClearRxText, "ClearRxText", {}, {}},
            {DispGetInterfaceOptions,
             "GetInterfaceOptions",
             {},
             {{"ExDllChannel", TValueType::Long}, {"InputSoundCard", TValueType::Long}}},
            {DispSetInterfaceOptions,
             "SetInterfaceOptions",
             {{"ExDllChannel", TValueType::Long}, {"InputSoundCard", TValueType::Long}},
             {}},
            {DispShowSetup, "ShowSetup", {{"PageNum", TValueType::Long}}, {}},
            {DispSaveSetup, "SaveSetup", {}, {}},
            {DispGetFreqs, "GetFreqs", {}, {{"RxFreq", TValueType::Long}, {"TxFreq", TValueType::Long}}},
            {DispHideShow, "HideShow", {{"Show", TValueType::Long}}, {}},
            {DispBeforeDisconnect, "BeforeDisconnect", {}, {}},
        };
        t.Events = {
            {DispOnCommandEx,
             "OnCommandEx",
             {{"CommandW", TValueType::ULong}, {"CommandL", TValueType::ULong}, {"CommandText", TValueType::BStr}},
             {}}};
        return t;
    }();
    return info;
}

// Takes the first free slot. With the table full the client is still counted and can call methods,
// but ExportField will not find it.
TNuvexXImpl::TNuvexXImpl()
{
    for (std::size_t i = 0; i < ComClients.size(); ++i)
        if (!ComClients[i]) {
            ComClients[i] = this;
            ClientSlot = static_cast<int32_t>(i);
            break;
        }
    ++ComClientCount;
    AllowClose(false);
}

TNuvexXImpl::~TNuvexXImpl()
{
    // Leaves the table first, so no event can be fired at an object being destroyed. It does no
    // harm if the client has already called it.
    BeforeDisconnect();
    // Only destruction lowers the count; a client that has merely called BeforeDisconnect still
    // keeps the window open.
    if (--ComClientCount <= 0)
        AllowClose(true);
}

com::TValues TNuvexXImpl::Invoke(int dispId, const com::TValues& args)
{
    // The client waits for the answer: a box on its behalf must not hold it.
    vcl::TNonModalBoxes nonModal;
    int32_t a = 0, b = 0;
    switch (dispId) {
    case DispGetRxLength: return {GetRxLength()};
    case DispGetRxText: return {GetRxText(Long(args, 0))};
    case DispClearRxText: ClearRxText(); return {};
    case DispGetInterfaceOptions: GetInterfaceOptions(a, b); return {a, b};
    case DispSetInterfaceOptions: SetInterfaceOptions(Long(args, 0), Long(args, 1)); return {};
    case DispShowSetup: ShowSetup(Long(args, 0)); return {};
    case DispSaveSetup: SaveSetup(); return {};
    case DispGetFreqs: GetFreqs(a, b); return {a, b};
    case DispHideShow: HideShow(Long(args, 0)); return {};
    case DispBeforeDisconnect: BeforeDisconnect(); return {};
    default: throw com::EOleException("No such method");
    }
}

int32_t TNuvexXImpl::GetRxLength()
{
    return Form().RxMemo->GetCharCount();
}

// The text is the receive window's own: CR LF between lines, counted as two characters, so that
// GetRxText(0) has GetRxLength() characters and GetRxText(GetRxLength()) is empty.
com::WideString TNuvexXImpl::GetRxText(int32_t startPosition)
{
    auto& memo = *Form().RxMemo;
    const std::string& text = memo.Text();
    // A negative position means the start of the text.
    const std::size_t start = startPosition < 0 ? 0 : static_cast<std::size_t>(startPosition);
    if (start >= text.size())
        return {};
    // Cut before converting: positions count bytes of the window's code page, and a character may
    // take several bytes in UTF-8.
    return {win::ToUtf8(std::string_view(text).substr(start), memo.Font()->CodePage())};
}

void TNuvexXImpl::ClearRxText()
{
    Form().RxMemo->Clear();
}

void TNuvexXImpl::GetInterfaceOptions(int32_t& exDllChannel, int32_t& inputSoundCard)
{
    exDllChannel = Params.ExCanal;
    // Cards are numbered one higher for clients: -1 is reported as 0 and card 0 as 1.
    // SetInterfaceOptions takes the 1 off again.
    inputSoundCard = Params.SoundCardNumber == -1 ? 0 : Params.SoundCardNumber + 1;
}

void TNuvexXImpl::SetInterfaceOptions(int32_t exDllChannel, int32_t inputSoundCard)
{
    // Fetched first, so that without a window the call throws before any setting has changed.
    TRxForm& form = Form();
    bool refused = false;
    // A negative channel leaves the setting alone, and 0 is stored without initializing the
    // exchange.
    if (exDllChannel >= 0) {
        Params.ExCanal = exDllChannel;
        if (exDllChannel != 0 && _PelmorExchangeInit(exDllChannel) == 0) {
            form.ExchangeInitErrorBox.Show(form.Handle(), ExchangeInitError, "Error", vcl::MB_OK);
            refused = true;
        }
    }
    if (inputSoundCard >= 0 && inputSoundCard <= HighestInputCard)
        form.SelectInputDevice(inputSoundCard - 1);
    // Thrown last, so the sound card choice takes effect even when the channel was refused.
    if (refused)
        throw com::EOleException(ExchangeInitError);
}

void TNuvexXImpl::ShowSetup(int32_t pageNum)
{
    // Called only for its exception when there is no window.
    Form();
    OpenSetupDialog(pageNum);
}

void TNuvexXImpl::SaveSetup()
{
    SaveSettings(Form());
}

void TNuvexXImpl::GetFreqs(int32_t& rxFreq, int32_t& txFreq)
{
    // Adding a half before floor rounds to the nearest hertz. At 11025 Hz, step 3200 and bin 200
    // both give 1076.66 and are reported as 1077.
    rxFreq = static_cast<int32_t>(std::floor(Params.NcoStep * Params.SamplingFreq / 32768.0 + 0.5));
    txFreq = static_cast<int32_t>(std::floor(Params.TxBin * Params.SamplingFreq / 2048.0 + 0.5));
}

void TNuvexXImpl::HideShow(int32_t show)
{
    // While the main form is pending the request is dropped without an error, not kept for later.
    if (MainFormPending.load() != 0)
        return;
    if (show != 0)
        vcl::Application->Restore();
    else
        vcl::Application->Minimize();
}

void TNuvexXImpl::BeforeDisconnect()
{
    if (ClientSlot >= 0)
        ComClients[static_cast<std::size_t>(ClientSlot)] = nullptr;
    // Marks the slot as given up, so a second call cannot clear an entry that a newer client has
    // taken since.
    ClientSlot = -1;
}

void TNuvexXImpl::FireOnCommandEx(uint32_t commandW, uint32_t commandL, const com::WideString& commandText)
{
    FireEvent(DispOnCommandEx, {commandW, commandL, commandText});
}

} // namespace nuvex
