#pragma once
// The server's settings dialog: for rig 1 and rig 2 the Hamlib model, the serial device or
// host:port and the serial speed, with a "Test" that opens the rig and shows its frequency or
// Hamlib's error text. OK stores both rigs in the server.
#include <QDialog>

#include <memory>

#include "platform/omnirig/RigTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace omnirig {

class TOmniRigX;
class TRigX;

class TRigDialog : public QDialog {
public:
    explicit TRigDialog(TOmniRigX& server);
    ~TRigDialog() override;

    // The server's configurations into the dialog.
    void LoadConfigs();

private:
    struct Page {
        QComboBox* Model = nullptr;
        QLineEdit* Device = nullptr;
        QComboBox* Speed = nullptr;
        QPushButton* Test = nullptr;
        QLabel* Result = nullptr;
    };
    QWidget* BuildPage(int rigNumber, Page& page);
    void Load(Page& page, const RigConfig& config);
    RigConfig Read(const Page& page) const;
    void RunTest(Page& page);
    void Accept();

    TOmniRigX& Server;
    Page Pages[2];
    // The rig of the last test; kept so that one that does not answer is not waited for here.
    std::unique_ptr<TRigX> Tester;
    bool TestRunning = false;
};

} // namespace omnirig
