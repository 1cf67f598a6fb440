#pragma once
// Expands HTML templates: every tag <#Name param=value ...> is replaced by the text its handler
// returns; comments are copied unexpanded; delayed tags (<--#Name ...>) are copied, or expanded
// like tags when ConvertDelayedTags is set, so a template can be expanded in two passes.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/StringList.h"

namespace velmora {

enum TTag { tgCustom };

using THTMLTagEvent = std::function<void(vcl::TObject* Sender, TTag Tag, const std::string& TagString,
                                         vcl::TStrings* TagParams, std::string& ReplaceText)>;
using TOrphanTextEvent = std::function<void(vcl::TObject* Sender, const std::string& OrphanText)>;

// An ASCII letter or '_', then ASCII letters, digits or '_'.
bool IsTagIdentifier(const std::string& S);

class THalvoPageProducer : public vcl::TComponent {
public:
    // Handlers may expand nested templates on the same producer, this many levels deep.
    static constexpr int MaxNesting = 32;

    explicit THalvoPageProducer(vcl::TComponent* Owner);
    ~THalvoPageProducer() override;
    std::string ClassName() const override { return "THalvoPageProducer"; }
    VCL_CLASS_INFO()

    const std::string& HTMLDoc() const { return FHTMLDoc; }
    // Empties HTMLFile.
    void SetHTMLDoc(const std::string& Value);
    const std::string& HTMLFile() const { return FHTMLFile; }
    // Empties HTMLDoc.
    void SetHTMLFile(const std::string& Value);
    bool ConvertDelayedTags() const { return FConvertDelayedTags; }
    void SetConvertDelayedTags(bool Value) { FConvertDelayedTags = Value; }

    // The expanded HTMLDoc, else the expanded HTMLFile, else empty. Parser errors raise
    // Exception ("Tag parser: ..."); file errors raise EFOpenError.
    virtual std::string Content();
    // Expands a zero-terminated text.
    std::string ParseStringForTags(const char* Text);
    // Reads one parameter at Pos and moves Pos behind it; false when it ends an empty quoted
    // value or meets '>' before any parameter text.
    bool GetParam(const char* Text, int& Pos, bool Store);
    // Moves Pos behind the '>' that ends the delayed tag Pos stands in (behind "<--#").
    void ForwardToDelayedTagTerminator(const char* Text, int& Pos);
    // Line feeds at indices First to Last inclusive.
    int GetLineCount(const char* Text, int First, int Last) const;

    // The line (from 1) the expansion has reached; 0 between expansions.
    int CurrentLine() const { return FCurrentLine; }
    // True while a converted delayed tag is read and handled.
    bool InDelayedTag() const { return FInDelayedTag; }

    THTMLTagEvent OnHTMLTag;
    TOrphanTextEvent OnOrphanTextFound;

protected:
    virtual std::string HandleTag(const std::string& TagName, vcl::THashedStringList& Params);

private:
    // Reads a tag behind its opener and appends its replacement; false when the text ends first.
    bool ReadTag(const char* Text, int& Pos, std::string& Result);
    void Consume(const char* Text, int& Pos);
    void SkipComment(const char* Text, int& Pos);
    void Orphan(const std::string& Text);

    vcl::THashedStringList FParams;
    std::vector<bool> FQuoteStack;
    std::string FHTMLFile;
    std::string FHTMLDoc;
    int FCurrentLine = 0;
    int FNesting = 0;
    bool FInDelayedTag = false;
    bool FConvertDelayedTags = false;
};

// Design-time registration on the palette page "Halvo".
void RegisterHalvoPageProducer();

} // namespace velmora
