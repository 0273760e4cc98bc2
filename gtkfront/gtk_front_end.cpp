// The front end's loop, its top-level windows (dialogs and message boxes),
// the keyboard, the system menu and the queue of the user's input.
#include "gtkfront/gtk_front_end.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace gtkfront {
namespace {

// With KORVAN_TRACE_STARTUP set, says when the first dialog was drawn, for
// the start-up benchmarks (bench/profile_gui_start, tests/gui/bench_gui_run):
// on the monotonic clock, which they read too, with the CPU time of all the
// process's threads so far.
void TraceFirstDraw() {
    static const bool traced = std::getenv("KORVAN_TRACE_STARTUP") != nullptr;
    static bool drawn = false;
    if (!traced || drawn) return;
    drawn = true;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto microseconds = [](const timeval& time) {
        return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
    };
    std::fprintf(stderr, "korvan: first dialog drawn at %lld us, after %lld us of CPU\n",
                 static_cast<long long>(g_get_monotonic_time()),
                 microseconds(usage.ru_utime) + microseconds(usage.ru_stime));
    std::fflush(stderr);
}

DialogView& DialogOf(gpointer data) {
    return *static_cast<DialogView*>(data);
}

MessageBoxView& MessageBoxOf(gpointer data) {
    return *static_cast<MessageBoxView*>(data);
}

HWND WindowOfWidget(GtkWidget* widget) {
    for (; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
        if (gpointer window = g_object_get_data(G_OBJECT(widget), "korvan-window")) {
            return static_cast<HWND>(window);
        }
    }
    return nullptr;
}

// Up and Down go to the model in a radio group, which they move within, and
// in a field, which they step where an up-down control is beside it and
// otherwise leave as it is, focus included, as an edit control does;
// elsewhere GTK moves the focus with them.
bool TakesUpAndDown(HWND window) {
    return winmodel::IsRadioButton(window) || winmodel::Kind(window) == winmodel::WindowKind::Edit;
}

gboolean OnDialogDelete(GtkWidget*, GdkEvent*, gpointer data) {
    DialogView& view = DialogOf(data);
    const HWND handle = view.handle;
    view.frontEnd->QueueInput(handle, [handle] { winmodel::CloseWindow(handle); });
    // The model decides whether the window goes.
    return TRUE;
}

gboolean OnDialogKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    DialogView& view = DialogOf(data);
    return view.frontEnd->HandleDialogKey(view, *event);
}

gboolean OnDialogButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    DialogView& view = DialogOf(data);
    if (!gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event))) return FALSE;
    view.frontEnd->PopUpSystemMenu(view, reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

gboolean OnDialogDrawn(GtkWidget*, cairo_t* cr, gpointer data) {
    DialogView& view = DialogOf(data);
    view.frontEnd->OnDrawn(view, cr);
    return FALSE;
}

void OnSystemCommandChosen(GtkMenuItem* item, gpointer data) {
    DialogView& view = DialogOf(data);
    const HWND handle = view.handle;
    const auto command = static_cast<win::UINT>(
        GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "korvan-command")));
    view.frontEnd->QueueInput(
        handle, [handle, command] { winmodel::ChooseSystemCommand(handle, command); });
}

void OnBoxAnswered(GtkButton*, gpointer data) {
    MessageBoxView& view = MessageBoxOf(data);
    const HWND handle = view.handle;
    view.frontEnd->QueueInput(handle, [handle] { winmodel::AnswerBox(handle); });
}

gboolean OnBoxDelete(GtkWidget*, GdkEvent*, gpointer data) {
    OnBoxAnswered(nullptr, data);
    return TRUE;
}

gboolean OnBoxKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    MessageBoxView& view = MessageBoxOf(data);
    return view.frontEnd->HandleBoxKey(view, *event);
}

// The window manager is asked to offer minimise only where the model's
// window has a minimise box, and never maximise, since the window has a
// fixed size. Where a compositor draws no decorations, GTK's own title bar
// follows the dialog type hint and the fixed size in the same way.
void OfferOnlyTheWindowsOwnBoxes(GtkWidget* window, gpointer styleBits) {
    const auto style = static_cast<win::DWORD>(GPOINTER_TO_UINT(styleBits));
    auto functions = static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
    auto decorations =
        static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU);
    if (style & win::WS_MINIMIZEBOX) {
        functions = static_cast<GdkWMFunction>(functions | GDK_FUNC_MINIMIZE);
        decorations = static_cast<GdkWMDecoration>(decorations | GDK_DECOR_MINIMIZE);
    }
    GdkWindow* native = gtk_widget_get_window(window);
    gdk_window_set_functions(native, functions);
    gdk_window_set_decorations(native, decorations);
}

// Some window managers offer minimise whatever a window asks (and minimise
// a modal box together with the window below it): a window without a
// minimise box comes straight back, as nothing could restore it otherwise.
gboolean RefuseMinimising(GtkWidget* window, GdkEventWindowState* event, gpointer) {
    if ((event->changed_mask & event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        gtk_window_deiconify(GTK_WINDOW(window));
    }
    return FALSE;
}

// Dialogs and message boxes are dialog windows with a fixed size.
void MakeDialogWindow(GtkWidget* window, win::DWORD style) {
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    g_signal_connect(window, "realize", G_CALLBACK(OfferOnlyTheWindowsOwnBoxes),
                     GUINT_TO_POINTER(static_cast<guint>(style)));
    if ((style & win::WS_MINIMIZEBOX) == 0) {
        g_signal_connect(window, "window-state-event", G_CALLBACK(RefuseMinimising), nullptr);
    }
}

// The screen's room for a window, less an allowance for the title bar and
// borders that the window manager adds around it.
GdkRectangle RoomForAWindow() {
    constexpr int kFrameAcross = 16;
    constexpr int kFrameDown = 48;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle room{0, 0, G_MAXINT / 2, G_MAXINT / 2};
    if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &room);
    room.width = std::max(room.width - kFrameAcross, 1);
    room.height = std::max(room.height - kFrameDown, 1);
    return room;
}

// A dialog larger than the screen's room (a large desktop font, a scaled
// screen) is shown in a view that scrolls, as large as the room, and follows
// the focus: every control stays reachable, at the size the user chose for
// the text. A dialog that fits is shown as it is: a reader reads the texts
// of a dialog as it opens only where no scrolled view is around them.
GtkWidget* ScrolledWhereTooLarge(GtkWidget* content, const GdkRectangle& size) {
    const GdkRectangle room = RoomForAWindow();
    if (size.width <= room.width && size.height <= room.height) return content;
    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    // Clicks on the dialog's background reach the window (its context menu).
    gtk_widget_add_events(viewport, GDK_BUTTON_PRESS_MASK);
    gtk_container_add(GTK_CONTAINER(viewport), content);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroller);
    gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // Scroll bars that take their room are seen and caught without hovering.
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
    gtk_scrolled_window_set_max_content_width(scrolled, room.width);
    gtk_scrolled_window_set_max_content_height(scrolled, room.height);
    gtk_container_add(GTK_CONTAINER(scroller), viewport);
    gtk_container_set_focus_hadjustment(GTK_CONTAINER(content),
                                        gtk_scrolled_window_get_hadjustment(scrolled));
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(content),
                                        gtk_scrolled_window_get_vadjustment(scrolled));
    return scroller;
}

void OnDisplayClosed(GdkDisplay*, gboolean, gpointer data) {
    *static_cast<bool*>(data) = true;
}

gboolean WakeUp(gpointer) {
    return G_SOURCE_REMOVE;
}

const char* BoxIconName(win::UINT type) {
    switch (type & win::MB_ICONMASK) {
        case win::MB_ICONERROR:
            return "dialog-error";
        case win::MB_ICONWARNING:
            return "dialog-warning";
        case win::MB_ICONINFORMATION:
            return "dialog-information";
        case win::MB_ICONQUESTION:
            return "dialog-question";
        default:
            return nullptr;
    }
}

}  // namespace

GtkFrontEnd::GtkFrontEnd() {
    InstallStyle();
    m_units = MeasureBaseUnits();
    g_signal_connect(gdk_display_get_default(), "closed", G_CALLBACK(OnDisplayClosed),
                     &m_displayGone);
}

// Widgets are left to the end of the process: GTK is not torn down.
GtkFrontEnd::~GtkFrontEnd() = default;

uint64_t GtkFrontEnd::NowMs() {
    return static_cast<uint64_t>(g_get_monotonic_time() / 1000);
}

bool GtkFrontEnd::WaitForInput(std::optional<uint64_t> deadlineMs) {
    SyncStaleViews();
    if (m_pending.empty()) {
        // One iteration of GTK's loop, blocking only when nothing is due; a
        // timeout at the deadline wakes it for the model's next timer.
        GSource* wakeUp = nullptr;
        bool block = true;
        if (deadlineMs) {
            const uint64_t now = NowMs();
            if (*deadlineMs <= now) {
                block = false;
            } else {
                wakeUp = g_timeout_source_new(static_cast<guint>(*deadlineMs - now));
                g_source_set_callback(wakeUp, &WakeUp, nullptr, nullptr);
                g_source_attach(wakeUp, nullptr);
            }
        }
        g_main_context_iteration(nullptr, block ? TRUE : FALSE);
        if (wakeUp != nullptr) {
            g_source_destroy(wakeUp);
            g_source_unref(wakeUp);
        }
    }
    // One input at a time: what it queues in the model (a key) is handled
    // before the next one comes, as the user gave them.
    if (!m_pending.empty()) {
        PendingInput input = std::move(m_pending.front());
        m_pending.pop_front();
        input.apply();
        // The widget shows what the model made of the input, even unchanged.
        MarkStale(input.window);
        SyncStaleViews();
    }
    return !m_displayGone;
}

std::optional<int> GtkFrontEnd::OnMessageBox(HWND box) {
    if (View* view = FindView(box)) {
        gtk_widget_show_all(view->widget);
        gtk_window_present(GTK_WINDOW(view->widget));
    }
    // The model runs the box's loop until the user answers it.
    return std::nullopt;
}

void GtkFrontEnd::QueueInput(HWND window, std::function<void()> input) {
    if (Updating()) return;
    m_pending.push_back({window, std::move(input)});
}

bool GtkFrontEnd::InputPendingFor(HWND window) const {
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [window](const PendingInput& input) { return input.window == window; });
}

View* GtkFrontEnd::FindView(HWND window) {
    const auto found = m_views.find(window);
    return found == m_views.end() ? nullptr : found->second.get();
}

void GtkFrontEnd::OnWindowCreated(HWND window) {
    std::unique_ptr<View> view;
    ++m_updating;
    if (winmodel::BoxOf(window) != nullptr) {
        auto box = std::make_unique<MessageBoxView>(*this, window);
        CreateMessageBoxView(*box);
        view = std::move(box);
    } else if ((winmodel::Style(window) & win::WS_CHILD) == 0) {
        auto dialog = std::make_unique<DialogView>(*this, window);
        CreateDialogView(*dialog);
        view = std::move(dialog);
    } else if (const auto* parent = dynamic_cast<DialogView*>(FindView(win::GetParent(window)))) {
        view = MakeControlView(*this, window, *parent);
    }
    // Else a message box's text and OK button, which belong to the box's own layout.
    --m_updating;
    if (view) {
        m_views.emplace(window, std::move(view));
        MarkStale(window);
    }
}

void GtkFrontEnd::OnWindowChanged(HWND window) {
    MarkStale(window);
}

void GtkFrontEnd::MarkStale(HWND window) {
    if (FindView(window) != nullptr) m_stale.insert(window);
}

void GtkFrontEnd::SyncStaleViews() {
    const std::set<HWND> stale = std::exchange(m_stale, {});
    std::vector<View*> dialogs;
    for (const HWND window : stale) {
        View* view = FindView(window);
        if (view == nullptr) continue;
        if (dynamic_cast<DialogView*>(view) != nullptr) {
            dialogs.push_back(view);
        } else {
            Sync(*view);
        }
    }
    // A dialog is shown with its controls already as they are.
    for (View* dialog : dialogs) Sync(*dialog);
}

void GtkFrontEnd::OnWindowDestroyed(HWND window) {
    const auto found = m_views.find(window);
    if (found == m_views.end()) return;
    m_stale.erase(window);
    ++m_updating;
    found->second.reset();
    --m_updating;
    m_views.erase(found);
}

View::~View() {
    if (widget != nullptr) gtk_widget_destroy(widget);
}

void GtkFrontEnd::Sync(View& view) {
    ++m_updating;
    view.Sync();
    --m_updating;
}

void GtkFrontEnd::CreateDialogView(DialogView& view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view.widget = window;
    MakeDialogWindow(window, winmodel::Style(view.handle));
    g_object_set_data(G_OBJECT(window), "korvan-window", view.handle);
    view.fixed = gtk_fixed_new();
    const GdkRectangle size = ToPixels(winmodel::TemplateRect(view.handle), m_units);
    gtk_widget_set_size_request(view.fixed, size.width, size.height);
    gtk_container_add(GTK_CONTAINER(window), ScrolledWhereTooLarge(view.fixed, size));
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window)));

    // A dialog over another one is modal to it, as the model runs it.
    const HWND owner = win::GetParent(view.handle);
    if (View* ownerView = FindView(owner); ownerView != nullptr && ownerView->widget != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(ownerView->widget));
        gtk_window_set_modal(GTK_WINDOW(window), TRUE);
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
        // A screen reader reads a dialog's texts as it opens, not only its focus.
        atk_object_set_role(gtk_widget_get_accessible(window), ATK_ROLE_DIALOG);
    }
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDialogDelete), &view);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnDialogKey), &view);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnDialogButton), &view);
    // After the window's own handler: the dialog is drawn, controls and all.
    g_signal_connect_after(window, "draw", G_CALLBACK(OnDialogDrawn), &view);
}

void DialogView::Sync() {
    GtkWindow* window = GTK_WINDOW(widget);
    const std::string title = winmodel::Text(handle);
    const char* shownTitle = gtk_window_get_title(window);
    if (shownTitle == nullptr || title != shownTitle) gtk_window_set_title(window, title.c_str());

    const int shownIcon = winmodel::IconId(winmodel::WindowIcon(handle, win::ICON_BIG));
    if (shownIcon != iconId) {
        iconId = shownIcon;
        GdkPixbuf* icon = LoadIconPicture(iconId);
        gtk_window_set_icon(window, icon);
        if (icon != nullptr) g_object_unref(icon);
    }
    const bool visible = (winmodel::Style(handle) & win::WS_VISIBLE) != 0;
    if (visible && !named) {
        PutControlsInTheirGroups(*frontEnd, *this);
        NameControlsAfterLabels(*frontEnd, *this);
        named = true;
    }
    if (visible != gtk_widget_get_visible(widget)) {
        gtk_widget_set_visible(widget, visible);
        if (visible) frontEnd->SyncFocus(*this);
    }
}

void GtkFrontEnd::CreateMessageBoxView(MessageBoxView& view) {
    const winmodel::BoxRecord& record = *winmodel::BoxOf(view.handle);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view.widget = window;
    gtk_window_set_title(GTK_WINDOW(window), record.caption.c_str());
    // A message box has neither a minimise nor a maximise box.
    MakeDialogWindow(window, 0);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    atk_object_set_role(gtk_widget_get_accessible(window), ATK_ROLE_ALERT);
    const auto* owner = dynamic_cast<const DialogView*>(FindView(record.owner));
    if (owner != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner->widget));
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }

    GtkWidget* layout = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(layout), 12);
    gtk_grid_set_column_spacing(GTK_GRID(layout), 12);
    gtk_grid_set_row_spacing(GTK_GRID(layout), 12);
    if (const char* iconName = BoxIconName(record.type)) {
        GtkWidget* icon = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(icon, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(layout), icon, 0, 0, 1, 1);
    }
    GtkWidget* text = gtk_label_new(record.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 70);
    gtk_label_set_selectable(GTK_LABEL(text), FALSE);
    gtk_grid_attach(GTK_GRID(layout), text, 1, 0, 1, 1);

    GtkWidget* ok = gtk_button_new_with_label("OK");
    const GdkRectangle buttonSize = ToPixels({0, 0, 50, 14}, m_units);
    gtk_widget_set_size_request(ok, buttonSize.width, buttonSize.height);
    gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
    gtk_grid_attach(GTK_GRID(layout), ok, 0, 1, 2, 1);
    gtk_container_add(GTK_CONTAINER(window), layout);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(window), ok);
    gtk_window_set_focus(GTK_WINDOW(window), ok);

    g_signal_connect(ok, "clicked", G_CALLBACK(OnBoxAnswered), &view);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnBoxDelete), &view);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnBoxKey), &view);
}

void GtkFrontEnd::SyncFocus(View& view) {
    const HWND focus = winmodel::Focus();
    if (focus == nullptr || focus == m_focusShown) return;
    View* focused = FindView(focus);
    GtkWidget* target = focused != nullptr ? focused->FocusWidget() : nullptr;
    if (target == nullptr) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(target);
    if (toplevel != gtk_widget_get_toplevel(view.widget) || !GTK_IS_WINDOW(toplevel)) return;
    if (gtk_window_get_focus(GTK_WINDOW(toplevel)) != target && gtk_widget_get_can_focus(target)) {
        gtk_widget_grab_focus(target);
    }
    m_focusShown = focus;
}

HWND GtkFrontEnd::FocusedWindow(const DialogView& view) const {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(view.widget));
    const HWND window = focus != nullptr ? WindowOfWidget(focus) : nullptr;
    return window != nullptr ? window : view.handle;
}

gboolean GtkFrontEnd::HandleDialogKey(DialogView& view, const GdkEventKey& event) {
    const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    const HWND focus = FocusedWindow(view);
    const auto press = [this, focus](win::WPARAM key, bool withShift = false) {
        QueueInput(focus, [focus, key, withShift] { winmodel::PressKey(focus, key, withShift); });
        return TRUE;
    };
    switch (event.keyval) {
        case GDK_KEY_Escape:
            return press(win::VK_ESCAPE);
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            return press(win::VK_RETURN);
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
            // The dialog manager walks the template's order both ways; Ctrl+Tab stays GTK's.
            if ((modifiers & ~GDK_SHIFT_MASK) != 0) return FALSE;
            return press(win::VK_TAB, (modifiers & GDK_SHIFT_MASK) != 0);
        case GDK_KEY_F1:
            return press(win::VK_F1);
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return TakesUpAndDown(focus) ? press(win::VK_UP) : FALSE;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return TakesUpAndDown(focus) ? press(win::VK_DOWN) : FALSE;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return winmodel::IsRadioButton(focus) ? press(win::VK_LEFT) : FALSE;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return winmodel::IsRadioButton(focus) ? press(win::VK_RIGHT) : FALSE;
        case GDK_KEY_Menu:
        case GDK_KEY_F10:
            if (event.keyval == GDK_KEY_F10 && modifiers != GDK_SHIFT_MASK) return FALSE;
            // A text field opens its own menu (cut, copy, paste) with these keys.
            if (GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(view.widget)))) return FALSE;
            PopUpSystemMenu(view, nullptr);
            return TRUE;
        case GDK_KEY_space:
            // Where no window manager keeps Alt+Space for its own menu.
            if (modifiers != GDK_MOD1_MASK) return FALSE;
            PopUpSystemMenu(view, nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean GtkFrontEnd::HandleBoxKey(MessageBoxView& view, const GdkEventKey& event) {
    switch (event.keyval) {
        case GDK_KEY_Escape:
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            OnBoxAnswered(nullptr, &view);
            return TRUE;
        default:
            return FALSE;
    }
}

// GTK cannot add entries to the window manager's menu, so the system menu's
// items are offered where GTK applications put such commands: a context
// menu of the dialog (right click, the Menu key or Shift+F10 outside a text
// field). Opened from the keyboard, its first item that cannot end the
// program is selected: Enter right after the key must not close Korvan and
// lose what was typed.
void GtkFrontEnd::PopUpSystemMenu(DialogView& view, const GdkEvent* trigger) {
    if (view.systemMenu == nullptr) {
        view.systemMenu = gtk_menu_new();
        gtk_menu_attach_to_widget(GTK_MENU(view.systemMenu), view.widget, nullptr);
    }
    GtkContainer* menu = GTK_CONTAINER(view.systemMenu);
    GList* oldItems = gtk_container_get_children(menu);
    for (GList* item = oldItems; item != nullptr; item = item->next) {
        gtk_widget_destroy(GTK_WIDGET(item->data));
    }
    g_list_free(oldItems);

    bool separatorDue = false;
    bool anyItem = false;
    GtkWidget* firstHarmless = nullptr;
    for (const winmodel::MenuItem& entry : winmodel::SystemMenuItems(view.handle)) {
        // Moving is the window manager's business; the model has nothing to do for it.
        if (entry.id == win::SC_MOVE) continue;
        if (entry.flags & win::MF_SEPARATOR) {
            separatorDue = anyItem;
            continue;
        }
        if (separatorDue)
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        separatorDue = false;
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(ToMnemonic(entry.text).c_str());
        g_object_set_data(G_OBJECT(item), "korvan-command",
                          GUINT_TO_POINTER(static_cast<guint>(entry.id)));
        g_signal_connect(item, "activate", G_CALLBACK(OnSystemCommandChosen), &view);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        anyItem = true;
        if (firstHarmless == nullptr && entry.id != win::SC_CLOSE) firstHarmless = item;
    }
    gtk_widget_show_all(view.systemMenu);
    if (trigger != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(view.systemMenu), trigger);
    } else {
        gtk_menu_popup_at_widget(GTK_MENU(view.systemMenu), view.fixed, GDK_GRAVITY_NORTH_WEST,
                                 GDK_GRAVITY_NORTH_WEST, nullptr);
        if (firstHarmless != nullptr) {
            gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), firstHarmless);
        }
    }
}

void GtkFrontEnd::OnDrawn(DialogView& view, cairo_t* cr) {
    TraceFirstDraw();
    // Only a draw of the whole window means it was uncovered; a blinking
    // cursor or an updated field redraws a part of it.
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return;
    if (clip.x <= 0 && clip.y <= 0 && clip.width >= gtk_widget_get_allocated_width(view.widget) &&
        clip.height >= gtk_widget_get_allocated_height(view.widget)) {
        const HWND handle = view.handle;
        QueueInput(handle, [handle] { winmodel::Uncover(handle); });
    }
}

}  // namespace gtkfront

namespace {

// GTK asks the display's seat for its keyboard when it sets up key bindings;
// a Wayland compositor may offer no seat at all (a headless one, a kiosk
// driven by touch alone), and GTK then reports a failed assertion although
// it goes on with the default modifiers. Only that report is dropped, and
// only while the display really has no seat; every other one passes.
void FilterGdkLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    GdkDisplay* display = gdk_display_get_default();
    const bool seatless = display != nullptr && gdk_display_get_default_seat(display) == nullptr;
    if (seatless && message != nullptr && g_str_has_prefix(message, "gdk_seat_get_keyboard:")) {
        return;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) winmodel::FrontEnd* KorvanCreateGtkFrontEnd() {
    // The program draws with GTK's software path; an OpenGL stack would cost
    // about 100 ms and 55 MB at start for nothing.
    setenv("GDK_GL", "disable", 0);
    // The name the desktop and its accessibility tools know the program by.
    g_set_prgname(winmodel::ApplicationName().c_str());
    g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, FilterGdkLog, nullptr);
    // Pango reads fontconfig's set-up in a thread of its own, started with
    // its font map; made first, the map is ready when the dialog font is
    // measured, instead of being waited for after GTK and the theme load.
    pango_cairo_font_map_get_default();
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    // The dialog's texts are English and its layout is not mirrored: under a
    // right-to-left locale GTK would mirror each control inside it alone.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    static gtkfront::GtkFrontEnd frontEnd;
    return &frontEnd;
}
