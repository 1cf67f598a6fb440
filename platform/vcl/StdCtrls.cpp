/*
 * Implements the standard controls as wrappers, each over one Qt widget. A concrete control's
 * constructor creates the widget and passes it to InitWidget before using Widget(), then sets its
 * default bounds; the widget's signals are what raise OnClick and OnChange. Text crosses the
 * border through ToQ and FromQ with the control's code page. Much of the state lives only in the
 * widget, and the memo's lines and the combo box's items are lists that work directly on it.
 */
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/vcl/QtBridge.h"
#include "platform/vcl/QtControls.h"
#include "platform/vcl/QtGraphics.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

// --- common ---

void TStdControl::InitWidget(QWidget* w)
{
    // Run once for a new widget: later changes of FFont reach it through BindFont, and the tag
    // lets key routing find this control from the focused widget.
    SetWidget(w);
    BindFont(FFont, w);
    TagWidget(w, this);
}

void TStdControl::SetColor(TColor c)
{
    FColor = c;
    if (Widget())
        SetWidgetColor(Widget(), c);
}

void TStdControl::SetTabStop(bool on)
{
    FTabStop = on;
    // A control without a tab stop still takes the focus when given it.
    if (Widget())
        Widget()->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// --- default and cancel buttons ---

namespace {

// Dynamic property names shared by the setters of TButton and the search in DialogKeys; both sides
// must use the same ones.
const char* const DefaultProperty = "vclDefaultButton";
const char* const CancelProperty = "vclCancelButton";

// Enter and Escape that no control took travel up to the window; there they click the
// window's default or cancel button.
class DialogKeys : public QObject {
public:
    static void Install()
    {
        // The static local runs its initializer once, so however many buttons are marked, a single
        // filter serves the whole application. The application object must exist by then.
        static DialogKeys* keys = [] {
            auto* k = new DialogKeys;
            qApp->installEventFilter(k);
            return k;
        }();
        (void)keys;
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        // Qt offers a key to the focused widget and then to its parents until one accepts it, and
        // this filter sees every such delivery. Only the delivery to the window means that no
        // child took the key. When the window itself has the focus, the key is left to it.
        if (!w || !w->isWindow() || QApplication::focusWidget() == w)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        const char* which = key == Qt::Key_Return || key == Qt::Key_Enter ? DefaultProperty
                            : key == Qt::Key_Escape                       ? CancelProperty
                                                                          : nullptr;
        if (!which)
            return false;
        // The first marked button that is visible and enabled wins; hidden or disabled ones are
        // passed over, and without a match the key goes on to the window.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->property(which).toBool() && b->isVisible() && b->isEnabled()) {
                b->click();
                return true;
            }
        return false;
    }
};

} // namespace

// --- button ---

const TClassInfo& TButton::StaticClassInfo()
{
    // Built on first use and kept; it makes the listed properties reachable by name through the
    // control's getters and setters.
    static const TClassInfo info = TClassInfoBuilder<TButton>("TButton", &TComponent::StaticClassInfo())
                                       .String("Caption", &TButton::Caption, &TButton::SetCaption)
                                       .Build();
    return info;
}

TButton::TButton(TComponent* owner) : TStdControl(owner)
{
    auto* b = new QPushButton;
    b->setAutoDefault(true); // Enter on a focused button clicks it
    InstallMnemonicRouter();
    InitWidget(b);
    FGuard = std::make_unique<NativeClickGuard>(b);
    // Mouse, keyboard and Click() all end in this signal, so Clicked() is the one place where the
    // button raises OnClick.
    QObject::connect(b, &QPushButton::clicked, [this] { Clicked(); });
    SetBounds(0, 0, 75, 25);
}

TButton::~TButton() = default;

void TButton::SetCaption(const std::string& c)
{
    FCaption = c;
    static_cast<QPushButton*>(Widget())->setText(ToQ(c, CodePage()));
}

void TButton::SetDefault(bool on)
{
    FDefault = on;
    // DialogKeys looks for this mark. Switching it off leaves the filter installed, which then no
    // longer picks this button.
    Widget()->setProperty(DefaultProperty, on);
    DialogKeys::Install();
}

void TButton::SetCancel(bool on)
{
    FCancel = on;
    Widget()->setProperty(CancelProperty, on);
    DialogKeys::Install();
}

void TButton::Click()
{
    // The control's generic mouse release also arrives here after the widget has handled the click
    // itself; without this test OnClick would run twice for one press.
    if (FGuard->Swallow())
        return;
    // Going through the widget makes a click from code behave like a real one, including that a
    // disabled button does nothing.
    static_cast<QPushButton*>(Widget())->click();
}

void TButton::Clicked()
{
    // Set before the handler runs, so OnClick can still change the form's result, for instance
    // back to mrNone.
    if (FModalResult != mrNone)
        if (TForm* f = ParentForm(this))
            f->SetModalResult(FModalResult);
    if (OnClick)
        OnClick(this);
}

// --- label ---

TLabel::TLabel(TComponent* owner) : TStdControl(owner)
{
    auto* l = new QLabel;
    // Otherwise Qt could take a caption such as "<b>x</b>" for markup.
    l->setTextFormat(Qt::PlainText);
    InitWidget(l);
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetCaption(const std::string& c)
{
    FCaption = c;
    Update();
}
void TLabel::SetAlignment(TAlignment a)
{
    FAlignment = a;
    Update();
}
void TLabel::SetAutoSize(bool on)
{
    FAutoSize = on;
    Update();
}
void TLabel::SetWordWrap(bool on)
{
    FWordWrap = on;
    Update();
}
void TLabel::SetShowAccelChar(bool on)
{
    FShowAccelChar = on;
    Update();
}
void TLabel::SetTransparent(bool on)
{
    FTransparent = on;
    Widget()->setAutoFillBackground(!on);
}

void TLabel::Update()
{
    auto* l = static_cast<QLabel*>(Widget());
    // With accelerators on, "&Name" shows as "Name" and "A && B" as "A & B"; with them off the
    // caption appears unchanged.
    l->setText(ToQ(FShowAccelChar ? StripAccel(FCaption) : FCaption, CodePage()));
    l->setWordWrap(FWordWrap);
    const Qt::Alignment h = FAlignment == taCenter         ? Qt::AlignHCenter
                            : FAlignment == taRightJustify ? Qt::AlignRight
                                                           : Qt::AlignLeft;
    l->setAlignment(h | Qt::AlignTop);
    // Runs last, because the size hint depends on the text and wrapping set above. Wrapped text
    // keeps its bounds, as its height follows from the width it is given.
    if (FAutoSize && !FWordWrap) {
        const QSize s = l->sizeHint();
        SetBounds(Left(), Top(), s.width(), s.height());
    }
}

// --- edit ---

const TClassInfo& TEdit::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TEdit>("TEdit", &TComponent::StaticClassInfo())
                                       .String("Text", &TEdit::Text, &TEdit::SetText)
                                       .Build();
    return info;
}

TCustomEdit::TCustomEdit(TComponent* owner) : TStdControl(owner) {}
TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::InitEdit(QWidget* w)
{
    InitWidget(w);
    // Passes the addresses of the handler members, so handlers assigned later are found. The code
    // page is likewise a function, asked when needed rather than fixed here.
    FKeys = std::make_unique<KeyEvents>(w, KeyEvents::Handlers{this, &OnKeyDown, &OnKeyPress, &OnKeyUp, &OnEnter,
                                                               &OnExit, [this] { return CodePage(); }});
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner)
{
    auto* e = new QLineEdit;
    InitEdit(e);
    SetBounds(0, 0, 121, 21);
    // The signal comes for typing and for SetText alike, so OnChange is raised by both.
    QObject::connect(e, &QLineEdit::textChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TEdit::~TEdit() = default;

static QLineEdit* LineEdit(const TEdit* e)
{
    return static_cast<QLineEdit*>(e->Widget());
}

std::string TEdit::Text() const
{
    return FromQ(LineEdit(this)->text(), CodePage());
}

void TEdit::SetText(const std::string& t)
{
    const QString q = ToQ(t, CodePage());
    // Setting equal text again would move the cursor and drop the selection, so it is skipped.
    if (q != LineEdit(this)->text())
        LineEdit(this)->setText(q);
}

bool TEdit::ReadOnly() const
{
    return LineEdit(this)->isReadOnly();
}
void TEdit::SetReadOnly(bool on)
{
    LineEdit(this)->setReadOnly(on);
}
void TEdit::SetMaxLength(int n)
{
    FMaxLength = n;
    // Zero or less means no limit of the control's own; the widget then gets 32767, its usual
    // maximum. FMaxLength keeps the number as given.
    LineEdit(this)->setMaxLength(n > 0 ? n : 32767);
}

int TEdit::SelStart() const
{
    const QLineEdit* e = LineEdit(this);
    // The cursor may stand at either end of a selection: with "cd" selected in "abcd" it can be at
    // 4, while the start is 2.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TEdit::SetSelStart(int v)
{
    // Moving the cursor drops the selection, so set the start first and the length after it.
    LineEdit(this)->setCursorPosition(v);
}

int TEdit::SelLength() const
{
    // Counts the widget's UTF-16 units, not bytes of Text(); in a multi-byte code page the two
    // differ.
    return static_cast<int>(LineEdit(this)->selectedText().size());
}

void TEdit::SetSelLength(int v)
{
    QLineEdit* e = LineEdit(this);
    // Starts at the present selection or cursor: start 2 and length 3 select the characters at 2,
    // 3 and 4.
    e->setSelection(SelStart(), v);
}

void TEdit::SelectAll()
{
    LineEdit(this)->selectAll();
}

// --- check boxes and radio buttons ---

TButtonControl::TButtonControl(TComponent* owner, QAbstractButton* button, bool uncheckClicks) : TStdControl(owner)
{
    InitWidget(button);
    FGuard = std::make_unique<NativeClickGuard>(button);
    SetBounds(0, 0, 97, 17);
    // OnClick follows the change of state, so SetChecked raises it too, but only when the value
    // really changes. With uncheckClicks false, a radio button switched off because another was
    // chosen stays silent.
    QObject::connect(button, &QAbstractButton::toggled, [this, uncheckClicks](bool on) {
        if ((on || uncheckClicks) && OnClick)
            OnClick(this);
    });
}

TButtonControl::~TButtonControl() = default;

void TButtonControl::SetCaption(const std::string& c)
{
    FCaption = c;
    static_cast<QAbstractButton*>(Widget())->setText(ToQ(c, CodePage()));
}

bool TButtonControl::Checked() const
{
    return static_cast<QAbstractButton*>(Widget())->isChecked();
}
void TButtonControl::SetChecked(bool on)
{
    static_cast<QAbstractButton*>(Widget())->setChecked(on);
}
// The state's change is the click; the generic one after a mouse release is not.
void TButtonControl::Click()
{
    FGuard->Swallow();
}

const TClassInfo& TCheckBox::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TCheckBox>("TCheckBox", &TComponent::StaticClassInfo())
                                       .Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked)
                                       .Build();
    return info;
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner, new QCheckBox, true) {}

const TClassInfo& TRadioButton::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TRadioButton>("TRadioButton", &TComponent::StaticClassInfo())
                                       .Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked)
                                       .Build();
    return info;
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner, new QRadioButton, false) {}

// --- group box ---

TGroupBox::TGroupBox(TComponent* owner) : TStdControl(owner)
{
    InitWidget(new QGroupBox);
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::SetCaption(const std::string& c)
{
    FCaption = c;
    static_cast<QGroupBox*>(Widget())->setTitle(ToQ(c, CodePage()));
}

// --- memo ---

namespace {

void CheckListIndex(int i, int count, bool allowEnd)
{
    // With three entries, indexes 0 to 2 are valid for access, and 3 as well for insertion at the
    // end. An empty list accepts only 0, and only for insertion.
    if (i < 0 || i > count - (allowEnd ? 0 : 1))
        throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}

// Line breaks as the widget keeps them ('\n') from CR LF, LF or CR.
std::string ToLf(const std::string& t)
{
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r') {
            out += '\n';
            // Skips the second half of a CR LF pair, so that "a\r\nb" has one break and not two.
            if (i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// The memo's lines, read from and written to the widget's text.
class MemoLines : public TStrings {
public:
    // Keeps no copy of the lines: each call splits the memo's text anew, and changes write the
    // whole text back. The list therefore always matches the widget, but a loop over many lines
    // repeats the split for each one.
    explicit MemoLines(TMemo* m) : M(m) {}
    int Count() const override { return static_cast<int>(Split().size()); }
    std::string Get(int i) const override
    {
        const auto v = Split();
        Check(i, static_cast<int>(v.size()), false);
        return v[static_cast<std::size_t>(i)];
    }
    void Put(int i, const std::string& s) override
    {
        auto v = Split();
        Check(i, static_cast<int>(v.size()), false);
        v[static_cast<std::size_t>(i)] = s;
        Join(v);
    }
    void Insert(int i, const std::string& s) override
    {
        auto v = Split();
        // An index equal to the count is allowed and appends.
        Check(i, static_cast<int>(v.size()), true);
        v.insert(v.begin() + i, s);
        Join(v);
    }
    void Delete(int i) override
    {
        auto v = Split();
        Check(i, static_cast<int>(v.size()), false);
        v.erase(v.begin() + i);
        Join(v);
    }
    void Clear() override { M->Clear(); }

private:
    // An empty text has no lines; a break at the very end starts none.
    std::vector<std::string> Split() const
    {
        std::vector<std::string> v;
        const std::string t = ToLf(M->Text());
        std::size_t start = 0;
        // "a\n\nb\n" gives "a", "" and "b": the empty line in the middle counts, the final break
        // adds nothing.
        while (start < t.size()) {
            const std::size_t nl = t.find('\n', start);
            if (nl == std::string::npos) {
                v.push_back(t.substr(start));
                break;
            }
            v.push_back(t.substr(start, nl - start));
            start = nl + 1;
        }
        return v;
    }
    void Join(const std::vector<std::string>& v)
    {
        std::string t;
        // Breaks go between lines only, with none after the last. An entry that itself contains a
        // break counts as several lines at the next split.
        for (std::size_t i = 0; i < v.size(); ++i)
            t += (i ? "\r\n" : "") + v[i];
        M->SetText(t);
    }
    static void Check(int i, int count, bool allowEnd) { CheckListIndex(i, count, allowEnd); }
    TMemo* M;
};

} // namespace

const TClassInfo& TMemo::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TMemo>("TMemo", &TComponent::StaticClassInfo())
                                       .String("Text", &TMemo::Text, &TMemo::SetText)
                                       .Build();
    return info;
}

// The line list receives this object before the widget exists; it only stores the pointer, and
// must not be used until InitEdit has run.
TMemo::TMemo(TComponent* owner) : TCustomEdit(owner), FLines(std::make_unique<MemoLines>(this))
{
    auto* m = new QPlainTextEdit;
    InitEdit(m);
    SetBounds(0, 0, 185, 89);
    SetScrollBars(ssNone);
    QObject::connect(m, &QPlainTextEdit::textChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TMemo::~TMemo() = default;

static QPlainTextEdit* PlainText(const TMemo* m)
{
    return static_cast<QPlainTextEdit*>(m->Widget());
}

std::string TMemo::Text() const
{
    std::string t = FromQ(PlainText(this)->toPlainText(), CodePage());
    std::string out;
    // The widget separates lines with '\n' alone, while callers get CR LF: "a\nb" becomes
    // "a\r\nb", one byte longer per break.
    for (char c : t)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

void TMemo::SetText(const std::string& t)
{
    const QString q = ToQ(ToLf(t), CodePage());
    // Compared after conversion to the widget's own form, so text differing only in its kind of
    // line break counts as equal and keeps cursor and undo history.
    if (q != PlainText(this)->toPlainText())
        PlainText(this)->setPlainText(q);
}

bool TMemo::ReadOnly() const
{
    return PlainText(this)->isReadOnly();
}
void TMemo::SetReadOnly(bool on)
{
    PlainText(this)->setReadOnly(on);
}

void TMemo::SetWordWrap(bool on)
{
    FWordWrap = on;
    PlainText(this)->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle s)
{
    FScrollBars = s;
    const bool h = s == ssHorizontal || s == ssBoth, v = s == ssVertical || s == ssBoth;
    // A chosen bar appears only when the content needs it; one not chosen stays hidden even if the
    // text is larger than the memo.
    PlainText(this)->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    PlainText(this)->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// --- combo box ---

namespace {

// The combo box's item list, kept in the widget.
class ComboItems : public TStrings {
public:
    // Borrows the widget, which must outlive the list, and asks for the code page at each
    // conversion.
    ComboItems(QComboBox* box, std::function<unsigned()> cp) : B(box), CP(std::move(cp)) {}
    int Count() const override { return B->count(); }
    std::string Get(int i) const override
    {
        Check(i, false);
        return FromQ(B->itemText(i), CP());
    }
    void Put(int i, const std::string& s) override
    {
        Check(i, false);
        B->setItemText(i, ToQ(s, CP()));
    }
    void Insert(int i, const std::string& s) override
    {
        Check(i, true);
        // Editing the list can shift the widget's current item and text; with its signals blocked
        // this does not reach OnChange. Delete and Clear do the same.
        const QSignalBlocker quiet(B);
        B->insertItem(i, ToQ(s, CP()));
        // Qt makes the first item added to an empty box the current one, which is undone here.
        if (B->count() == 1 && !B->isEditable())
            B->setCurrentIndex(-1); // adding items selects none
    }
    void Delete(int i) override
    {
        Check(i, false);
        const QSignalBlocker quiet(B);
        B->removeItem(i);
    }
    void Clear() override
    {
        const QSignalBlocker quiet(B);
        B->clear();
    }

private:
    void Check(int i, bool allowEnd) const { CheckListIndex(i, Count(), allowEnd); }
    QComboBox* B;
    std::function<unsigned()> CP;
};

} // namespace

const TClassInfo& TComboBox::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TComboBox>("TComboBox", &TComponent::StaticClassInfo())
                                       .Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex)
                                       .Build();
    return info;
}

TComboBox::TComboBox(TComponent* owner) : TStdControl(owner)
{
    auto* c = new QComboBox;
    c->setEditable(true);
    InitWidget(c);
    SetBounds(0, 0, 145, 21);
    FItems = std::make_unique<ComboItems>(c, [this] { return CodePage(); });
    // Qt sends this signal only for a choice made by the user, so setting the index from code does
    // not raise OnChange here.
    QObject::connect(c, &QComboBox::activated, [this] {
        if (OnChange)
            OnChange(this);
    });
    QObject::connect(c, &QComboBox::editTextChanged, [this, c] {
        // The edit field exists only while the box is editable, hence the test before lineEdit().
        // Requiring the focus leaves out text changes made while the user is elsewhere.
        if (c->isEditable() && c->lineEdit()->hasFocus() && OnChange)
            OnChange(this);
    });
}

TComboBox::~TComboBox() = default;

static QComboBox* Combo(const TComboBox* c)
{
    return static_cast<QComboBox*>(c->Widget());
}

int TComboBox::ItemIndex() const
{
    return Combo(this)->currentIndex();
}

void TComboBox::SetItemIndex(int i)
{
    const QSignalBlocker quiet(Combo(this));
    // An index out of range selects nothing: with three items, both 3 and -5 become -1.
    Combo(this)->setCurrentIndex(i >= 0 && i < Combo(this)->count() ? i : -1);
}

std::string TComboBox::Text() const
{
    return FromQ(Combo(this)->currentText(), CodePage());
}

void TComboBox::SetText(const std::string& t)
{
    QComboBox* c = Combo(this);
    const QString q = ToQ(t, CodePage());
    if (c->isEditable()) {
        // An editable box takes any text, whether or not an item has it.
        c->setEditText(q);
        return;
    }
    const QSignalBlocker quiet(c);
    // A fixed list can show only its own items, so the matching one is selected; findText gives -1
    // without a match, which clears the selection.
    c->setCurrentIndex(c->findText(q));
}

void TComboBox::SetStyle(TComboBoxStyle s)
{
    FStyle = s;
    // Only csDropDown allows typing. Any other style removes the widget's edit field, which is why
    // the handler in the constructor fetches it anew each time.
    Combo(this)->setEditable(s == csDropDown);
}

} // namespace vcl
