// TForm1: the main window with the editing area, the tag bar, the menus and every command's handler.
#pragma once

#include "PageFileHistory.h"
#include "Preview.h"
#include "core/tags.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EditorArea;
class FindDialog;
class FixMenu;
class PageCheck;
class ProblemList;
class PageFileDialog;
class QAction;
class QFileDialog;
class QMenu;
class QPushButton;
class QUrl;
class ScintillaEditingArea;
class Tf2;

namespace quorvel {
class EditingArea;
} // namespace quorvel

// The application's title: the caption of the About box and of the error box.
inline constexpr const char* kApplicationTitle = "Quorvel";

class TForm1 final : public QMainWindow, private quorvel::TagPrompts {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    EditorArea* re1() const;
    quorvel::EditingArea& editingArea();
    // The open and save dialogs, built when first needed.
    QFileDialog* od1() const;
    QFileDialog* sd1() const;

    // Reads the page file fileName, decodes it and loads it into re1, replacing
    // the page; re1 then keeps the file's encoding. Throws CommandError.
    void loadPage(const QString& fileName);
    // Exactly the bytes a save of the page would write, in its encoding.
    QByteArray pageFileBytes() const;
    // The page's file, its folder as the system finds it; empty for a page never opened or saved.
    const QString& pageFile() const { return pageFile_; }
    // Text from the user (a prompt's answer, a field) as the page takes it.
    std::string pageInput(const QString& text) const;

    // The one place commands run: any exception (a CommandError, running out
    // of memory) ends the command and shows the error box; the program goes
    // on. Returns false when the command failed.
    bool runCommand(const std::function<void()>& body);

    // The BODY dialog that "<BODY>" shows; the tags it composes are appended here.
    void setBodyDialog(Tf2* f2);

    // Opens fileName (relative to the current folder) as "Otvori dokument" does
    // once that name is confirmed in od1: for the command line and drops.
    void openFromOutside(const QString& fileName);

    // F12: shows the page in the web browser, live: served from a loopback
    // server started on the first F12, following every edit.
    void viewInBrowser();
    // The live preview, once F12 has started it.
    Preview* preview() const { return preview_; }
    // How the live preview is made: from its module, loaded on the first F12,
    // unless replaced (the tests link it in).
    void setPreviewFactory(PreviewFactory factory) { previewFactory_ = factory; }
    // How the browser is started; QDesktopServices::openUrl unless replaced.
    using BrowserLauncher = std::function<bool(const QUrl&)>;
    void setBrowserLauncher(BrowserLauncher launch) { launchBrowser_ = std::move(launch); }

    // Added keys: Ctrl+F, Ctrl+H, F3 and Shift+F3 on the find dialog, built when first needed; Ctrl+G.
    FindDialog* findDialog();
    void findText();
    void replaceText();
    void findNext();
    void findPrevious();
    void goToLine();

    // F8 and Shift+F8: the caret goes to the next or previous problem the
    // page check found, and its message shows there.
    void nextProblem();
    void previousProblem();
    void fixProblem();
    PageCheck* pageCheck() const { return pageCheck_; }
    ProblemList* problemList() const { return problemList_; }
    FixMenu* fixMenu() const { return fixMenu_; }

    // Tag bar; the group buttons open the popup menus their rows name.
    void Button2Click(); // "<BODY>"

    // "&Glavno"
    void N5Click();  // Nov dokument
    void N16Click(); // Otvori dokument
    void N4Click();  // Sochuvaj
    void N7Click();  // Izlez
    // "&Alatki"
    void N8Click();  // Kopiraj
    void N21Click(); // Popravi
    void N9Click();  // Vmetni
    void N13Click(); // Sechi
    void N15Click(); // WordWrap: follows N15's check mark
    void N12Click(); // Brishi
    // "&Pomosh"
    void N14Click(); // About

    // Runs when the focus comes to this window from another of the program's
    // windows (first showing, back from the BODY dialog).
    void FormActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // quorvel::TagPrompts
    std::string ask(std::string_view caption, std::string_view prompt) override;
    std::optional<std::string> pickFile(std::string_view filter) override;
    void setOpenFilter(std::string_view filter) override;

    // A tag command of the command tables: its control's caption and what it does.
    struct TagCommand {
        QString caption;
        std::function<void()> run;
    };
    // Throws std::logic_error when neither table has control.
    TagCommand tagCommand(std::string_view control);

    void buildTagBar();
    void buildMainMenu();
    void buildPopupMenus();
    QMenu* popup(const char* name) const;
    void appendBody(const std::string& tag);
    bool confirmReplace(const QString& fileName);
    void buildAddedKeys();
    void showError(std::string_view message);
    bool menuShortcut(const QKeyEvent* event) const;
    bool actsForMainWindow(const QWidget* widget) const;
    void noteActivation(QWidget* window);

    EditorArea* re1_ = nullptr;
    std::unique_ptr<ScintillaEditingArea> area_;
    PageCheck* pageCheck_ = nullptr; // a child of re1
    ProblemList* problemList_ = nullptr;
    FixMenu* fixMenu_ = nullptr; // a child of re1
    PageFileDialog* fileDialog(PageFileDialog*& dialog, const char* name, bool save, const std::string& filter);
    PageFileDialog* openDialog();
    PageFileDialog* saveDialog();

    // Two file dialogs take a good part of start-up; they wait until asked for.
    PageFileDialog* od1_ = nullptr;
    PageFileDialog* sd1_ = nullptr;
    std::string od1Filter_;
    std::string sd1Filter_;
    QString od1Name_;
    QString sd1Name_;
    Tf2* f2_ = nullptr; // a child of this window
    FindDialog* find_ = nullptr;
    QAction* N15 = nullptr;
    std::vector<QKeySequence> menuShortcuts_;
    QPointer<QWidget> lastActiveWindow_;
    // The page's file since it was last opened or saved; empty for a new page.
    void setPageFile(const QString& fileName);
    QString pageFile_;
    PageFileHistory fileHistory_;
    Preview* preview_ = nullptr; // a child of this window, made by the first F12
    PreviewFactory previewFactory_ = nullptr;
    BrowserLauncher launchBrowser_;
    bool activatedBefore_ = false;
};
