// The GTK 3 front end: a view of the window model. Each model window gets a
// native widget that follows the model's state; what the user does to a
// widget goes back to the model as the same input a test would give it.
// Loaded at run time (libkorvan-gtk.so) only when a display is there.
#ifndef KORVAN_GTKFRONT_GTK_FRONT_END_H
#define KORVAN_GTKFRONT_GTK_FRONT_END_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// GLib's TRUE and FALSE macros would rewrite win.h's constants of those
// names: they are set aside while the model's headers are read, so that
// this header works whatever its includer read before it.
#pragma push_macro("TRUE")
#pragma push_macro("FALSE")
#undef TRUE
#undef FALSE
#include "winmodel/model.h"
#pragma pop_macro("FALSE")
#pragma pop_macro("TRUE")

#include <gtk/gtk.h>

namespace gtkfront {

using win::HWND;

/// The dialog font's average character width and height in pixels; a dialog
/// unit is a quarter of the one across and an eighth of the other down.
struct BaseUnits {
    double x;
    double y;
};
/// The dialog font's size in points: the templates' 8, grown in proportion
/// where the desktop's font (gtk-font-name) is larger than GTK's default, so
/// that the whole dialog, laid out in dialog units, grows with it.
double DialogFontPoints();
/// Measures the sans-serif font of DialogFontPoints() that the style sets.
BaseUnits MeasureBaseUnits();
GdkRectangle ToPixels(const winmodel::Rect& dialogUnits, BaseUnits units);

/// Gives every widget of the process the front end's look: the dialog font,
/// and no theme minimum sizes that would break a layout in dialog units.
void InstallStyle();

/// A picture from the program's resources, or nullptr when there is none or
/// its bytes do not load. The caller owns the reference.
GdkPixbuf* LoadIconPicture(int id);
GdkPixbuf* LoadBitmapPicture(int id);

/// "&About" as GTK writes a mnemonic: "_About".
std::string ToMnemonic(const std::string& text);

class GtkFrontEnd;

/// The widgets that show one model window. Each kind of window has a view
/// class of its own that holds only what that kind needs between updates.
class View {
  public:
    View(GtkFrontEnd& owner, HWND window) : frontEnd(&owner), handle(window) {}
    /// Destroys the widget and with it everything inside.
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    /// Brings the widgets to the model window's state.
    virtual void Sync() = 0;
    /// The widget that holds the keyboard focus when the model gives it to
    /// this window, or nullptr where GTK's focus never goes (a dialog).
    virtual GtkWidget* FocusWidget() { return widget; }

    GtkFrontEnd* const frontEnd;
    const HWND handle;
    GtkWidget* widget = nullptr;  // the GtkWindow of a top-level, else the control
};

/// A dialog's window, where its controls' views are placed.
class DialogView final : public View {
  public:
    using View::View;
    void Sync() override;
    GtkWidget* FocusWidget() override { return nullptr; }

    GtkWidget* fixed = nullptr;  // where its controls are placed
    GtkWidget* systemMenu = nullptr;
    int iconId = 0;      // the window icon shown
    bool named = false;  // its controls have their accessible names
};

/// A message box: its text and OK button are the view's own layout.
class MessageBoxView final : public View {
  public:
    using View::View;
    void Sync() override {}
};

/// The view of a dialog's control, made for the control's model class and
/// style and placed in the dialog's window at its template rectangle.
std::unique_ptr<View> MakeControlView(GtkFrontEnd& frontEnd, HWND control,
                                      const DialogView& dialog);
/// Fields, spins and sliders are named after their labels, as a screen
/// reader names them on the platform, once every control is there.
void NameControlsAfterLabels(GtkFrontEnd& frontEnd, const DialogView& dialog);
/// Each control inside a group box is placed inside the group's container
/// and made a member of it, so that a screen reader tells the engine's
/// "Core Clock" from the memory's. Before NameControlsAfterLabels, which
/// names an up-down control's arrows after their group too.
void PutControlsInTheirGroups(GtkFrontEnd& frontEnd, const DialogView& dialog);

class GtkFrontEnd final : public winmodel::FrontEnd {
  public:
    GtkFrontEnd();
    ~GtkFrontEnd() override;
    GtkFrontEnd(const GtkFrontEnd&) = delete;
    GtkFrontEnd& operator=(const GtkFrontEnd&) = delete;

    uint64_t NowMs() override;
    bool WaitForInput(std::optional<uint64_t> deadlineMs) override;
    std::optional<int> OnMessageBox(HWND box) override;
    void OnWindowCreated(HWND window) override;
    void OnWindowChanged(HWND window) override;
    void OnWindowDestroyed(HWND window) override;
    bool HasDisplay() const override { return true; }
    bool ShowHelpPages(const std::string& chmFile) override;

    /// Queues what the user did; it reaches the model from WaitForInput,
    /// outside any GTK signal, so that a modal loop it starts never runs
    /// inside a handler. Ignored while the view is being updated from the
    /// model, so a widget update is never reported back as input.
    void QueueInput(HWND window, std::function<void()> input);
    bool Updating() const { return m_updating > 0; }
    /// The user's input for `window` is still on its way to the model: the
    /// widget is ahead of the model and keeps what the user gave it.
    bool InputPendingFor(HWND window) const;

    View* FindView(HWND window);
    BaseUnits Units() const { return m_units; }
    /// Brings GTK's focus to the model's, only when the model's has moved:
    /// a refresh leaves the focus where the user put it.
    void SyncFocus(View& view);

    gboolean HandleDialogKey(DialogView& view, const GdkEventKey& event);
    gboolean HandleBoxKey(MessageBoxView& view, const GdkEventKey& event);
    void PopUpSystemMenu(DialogView& view, const GdkEvent* trigger);
    void OnDrawn(DialogView& view, cairo_t* cr);

  private:
    struct PendingInput {
        HWND window;
        std::function<void()> apply;
    };

    void CreateDialogView(DialogView& view);
    void CreateMessageBoxView(MessageBoxView& view);
    /// A view catches up with its window only before GTK next runs, so that
    /// the many changes of one step of the program (a dialog's set-up, a
    /// refresh) are shown in one update each, not built up one by one.
    void MarkStale(HWND window);
    void SyncStaleViews();
    void Sync(View& view);
    /// The model window of the widget that has GTK's focus in `view`'s window.
    HWND FocusedWindow(const DialogView& view) const;

    std::map<HWND, std::unique_ptr<View>> m_views;
    std::deque<PendingInput> m_pending;
    std::set<HWND> m_stale;  // windows changed since their views last caught up
    BaseUnits m_units{};
    int m_updating = 0;
    HWND m_focusShown = nullptr;  // the model's focus when GTK's was last brought to it
    bool m_displayGone = false;
};

}  // namespace gtkfront

#endif  // KORVAN_GTKFRONT_GTK_FRONT_END_H
