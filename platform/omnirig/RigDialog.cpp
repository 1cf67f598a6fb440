/*
 * Builds one page per rig and moves configurations between the widgets and the server. LoadConfigs
 * fills the pages and Read turns a page back into a configuration, for OK as well as for a test. A
 * test runs on a rig object of its own, with the values on the page, so nothing needs to be stored
 * first. Waiting for that rig keeps handling events, so the dialog's other buttons can act in the
 * middle of RunTest.
 */
#include "platform/omnirig/RigDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/omnirig/HamlibRig.h"
#include "platform/omnirig/OmniRigX.h"
#include "platform/omnirig/RigX.h"
#include "platform/vcl/Dialogs.h"

namespace omnirig {

namespace {

// 0 is listed as "Default" and leaves the speed to the rig model.
constexpr int SerialSpeeds[] = {0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Gives the widgets of the two pages distinct names: rig 2 and "ModelBox" make "ModelBox2".
QString Named(int rigNumber, const char* what)
{
    return QString("%1%2").arg(what).arg(rigNumber);
}

} // namespace

TRigDialog::TRigDialog(TOmniRigX& server) : QDialog(nullptr), Server(server)
{
    setObjectName("RigDialog");
    setWindowTitle("Rig Settings");
    auto* tabs = new QTabWidget(this);
    for (int i = 0; i < 2; ++i)
        tabs->addTab(BuildPage(i + 1, Pages[i]), QString("RIG %1").arg(i + 1));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    // The dialog is hidden and not destroyed, since the server shows the same object again.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { hide(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

// Defined here because destroying Tester needs the complete TRigX, which the header only declares.
TRigDialog::~TRigDialog() = default;

QWidget* TRigDialog::BuildPage(int rigNumber, Page& page)
{
    auto* w = new QWidget;
    page.Model = new QComboBox(w);
    page.Model->setObjectName(Named(rigNumber, "ModelBox"));
    // The item data, not the text, carries the model number; 0 means that no rig is set up.
    page.Model->addItem("(none)", 0);
    for (const RigModel& m : RigModels())
        page.Model->addItem(QString::fromStdString(m.Maker + " " + m.Name), m.Model);
    page.Device = new QLineEdit(w);
    page.Device->setObjectName(Named(rigNumber, "DeviceEdit"));
    page.Device->setPlaceholderText("/dev/ttyUSB0 or host:port");
    page.Speed = new QComboBox(w);
    page.Speed->setObjectName(Named(rigNumber, "SpeedBox"));
    for (int s : SerialSpeeds)
        page.Speed->addItem(s ? QString::number(s) : QString("Default"), s);
    page.Test = new QPushButton("Test", w);
    page.Test->setObjectName(Named(rigNumber, "TestButton"));
    page.Result = new QLabel(w);
    page.Result->setObjectName(Named(rigNumber, "TestResult"));
    page.Result->setWordWrap(true);
    // Capturing the page by reference works because it is an element of Pages and lives as long as
    // the dialog.
    connect(page.Test, &QPushButton::clicked, this, [this, &page] { RunTest(page); });
    auto* form = new QFormLayout(w);
    form->addRow("Rig model:", page.Model);
    form->addRow("Device:", page.Device);
    form->addRow("Serial speed:", page.Speed);
    form->addRow(page.Test, page.Result);
    return w;
}

void TRigDialog::LoadConfigs()
{
    for (int i = 0; i < 2; ++i)
        Load(Pages[i], Server.Config(i + 1));
}

void TRigDialog::Load(Page& page, const RigConfig& config)
{
    // findData returns -1 for a model that is not in the list, and "(none)" is then selected.
    const int model = page.Model->findData(config.Model);
    page.Model->setCurrentIndex(model < 0 ? 0 : model);
    page.Device->setText(QString::fromStdString(config.Device));
    const int speed = page.Speed->findData(config.Speed);
    // A speed from the file that is not in the list is added so that it is kept.
    if (speed < 0)
        page.Speed->addItem(QString::number(config.Speed), config.Speed);
    page.Speed->setCurrentIndex(page.Speed->findData(config.Speed));
    page.Result->clear();
}

RigConfig TRigDialog::Read(const Page& page) const
{
    // The order follows the fields of RigConfig: model, device, speed. Blanks around the device
    // are dropped, so " /dev/ttyUSB0 " is read as "/dev/ttyUSB0".
    return {page.Model->currentData().toInt(), page.Device->text().trimmed().toStdString(),
            page.Speed->currentData().toInt()};
}

void TRigDialog::RunTest(Page& page)
{
    // The other page's button can be pressed while a test waits for its rig.
    if (TestRunning)
        return;
    TestRunning = true;
    page.Test->setEnabled(false);
    page.Result->setText("Testing...");
    // Replacing Tester destroys the previous test's rig, which joins its thread and closes its
    // connection. The new rig opens only at the Freq call below, so two tests never hold the same
    // port together.
    Tester = std::make_unique<TRigX>(Read(page));
    QString text;
    try {
        // This first call opens the rig, so a wrong device or model also surfaces here as
        // ERigError.
        text = QString("Frequency: %1 Hz").arg(Tester->Freq());
    } catch (const ERigError& e) {
        text = QString::fromStdString(e.what());
    }
    page.Result->setText(text);
    page.Test->setEnabled(true);
    TestRunning = false;
}

void TRigDialog::Accept()
{
    try {
        Server.SetConfigs(Read(Pages[0]), Read(Pages[1]));
    } catch (const std::exception& e) {
        vcl::MessageBox(0, e.what(), windowTitle().toStdString(), vcl::MB_OK);
        // The dialog stays open with its entries, so the user can try again or cancel.
        return;
    }
    hide();
}

} // namespace omnirig
