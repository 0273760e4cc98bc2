// The controls of a dialog as GTK widgets: made from the model's class and
// style, placed at their template rectangles, kept in step with the model,
// and wired so that what the user does becomes the model's input.
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "gtkfront/gtk_front_end.h"

namespace gtkfront {
namespace {

using win::DWORD;

// Keeps a trackbar with a tick for every position of a huge range usable.
constexpr int kMostTickMarks = 200;
// A line of the dialog font, in dialog units.
constexpr int kLineHeightDu = 8;

void SetAccessibleName(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

void LinkLabel(GtkWidget* control, GtkWidget* label) {
    AtkObject* controlObject = gtk_widget_get_accessible(control);
    AtkObject* labelObject = gtk_widget_get_accessible(label);
    atk_object_add_relationship(controlObject, ATK_RELATION_LABELLED_BY, labelObject);
    atk_object_add_relationship(labelObject, ATK_RELATION_LABEL_FOR, controlObject);
}

// The control and its label, as a screen reader pairs them.
void NameAfterLabel(GtkWidget* control, const std::string& name, GtkWidget* label) {
    SetAccessibleName(control, name);
    LinkLabel(control, label);
}

void JoinGroupBox(GtkWidget* member, AtkObject* group) {
    atk_object_add_relationship(gtk_widget_get_accessible(member), ATK_RELATION_MEMBER_OF, group);
}

void SetLabelText(GtkWidget* label, const std::string& text, bool mnemonic) {
    const std::string shown = mnemonic ? ToMnemonic(text) : text;
    const char* current =
        mnemonic ? gtk_label_get_label(GTK_LABEL(label)) : gtk_label_get_text(GTK_LABEL(label));
    if (shown == current) return;
    if (mnemonic) {
        gtk_label_set_text_with_mnemonic(GTK_LABEL(label), shown.c_str());
    } else {
        gtk_label_set_text(GTK_LABEL(label), shown.c_str());
    }
}

void SetReadOnly(GtkWidget* entry, bool readOnly) {
    gtk_editable_set_editable(GTK_EDITABLE(entry), readOnly ? FALSE : TRUE);
    GtkStyleContext* style = gtk_widget_get_style_context(entry);
    if (readOnly) {
        gtk_style_context_add_class(style, "korvan-read-only");
    } else {
        gtk_style_context_remove_class(style, "korvan-read-only");
    }
}

void SetEntryText(GtkEntry* entry, const std::string& text) {
    if (text != gtk_entry_get_text(entry)) gtk_entry_set_text(entry, text.c_str());
}

// A one-line field keeps only the first line of a paste, as a single-line
// edit does on the platform, and offers no emoji: it holds numbers and names.
void MakeOneLineField(GtkWidget* entry) {
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    g_object_set(entry, "truncate-multiline", TRUE, "input-hints", GTK_INPUT_HINT_NO_EMOJI,
                 nullptr);
}

// GTK keeps one radio button of a group on. Where the model has none on, a
// button made for the moment joins the group, takes "on" and leaves with it.
void TurnRadioOff(GtkWidget* radio) {
    GtkWidget* standIn = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(radio));
    g_object_ref_sink(standIn);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(standIn), TRUE);
    gtk_widget_destroy(standIn);
    g_object_unref(standIn);
}

GtkWidget* MakeLabel(const std::string& text, bool mnemonic) {
    GtkWidget* label = mnemonic ? gtk_label_new_with_mnemonic(ToMnemonic(text).c_str())
                                : gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    return label;
}

// What every control's view shares: the model's visible and enabled states,
// the keyboard focus, and the window and id that tests and readers find the
// widget by. A kind makes its widget in its constructor and keeps what it
// shows in step with the model in SyncState().
class ControlView : public View {
  public:
    using View::View;

    /// Wires what every kind shares, once the kind has made its widget.
    void Wire();
    void Sync() final;
    /// Fields, spins and sliders are named after their labels; other kinds
    /// have a text of their own.
    virtual void NameAfterLabel(const std::string&, GtkWidget*) {}
    /// Makes the control a member of the group box around it.
    virtual void JoinGroupBox(AtkObject* group) { gtkfront::JoinGroupBox(widget, group); }
    /// The widget's height where the template gives it `templateHeight` pixels.
    virtual int Height(int templateHeight, BaseUnits) const { return templateHeight; }
    /// Called once the widget is inside the dialog's window.
    virtual void OnPlaced() {}
    /// Gets the label of the group box around the control, as the group's
    /// part of the name of what has no text of its own.
    virtual void EnterGroup(const std::string&) {}

  protected:
    /// The widget that shows the model's visible and enabled states.
    virtual GtkWidget* StateWidget() { return widget; }
    /// The data that this file's signal handlers get: always the ControlView.
    gpointer Data() { return static_cast<ControlView*>(this); }
    /// Shows the kind's own state: a text, a check, a position. What the
    /// user changes is left as the user has it until the model has taken it
    /// (`userAhead`): an older state would undo keys typed since.
    virtual void SyncState([[maybe_unused]] bool userAhead) {}
};

ControlView& ViewOf(gpointer data) {
    return *static_cast<ControlView*>(data);
}

template <class Kind>
Kind& KindOf(gpointer data) {
    return static_cast<Kind&>(ViewOf(data));
}

void OnClicked(GtkButton* button, gpointer data) {
    // A click on a radio button also reports the one it turned off: only the
    // button turned on was clicked.
    if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
        return;
    }
    const HWND handle = ViewOf(data).handle;
    ViewOf(data).frontEnd->QueueInput(handle, [handle] { winmodel::Click(handle); });
}

// Wherever GTK puts the focus (a click, an arrow key between buttons), the
// model's focus follows, so that its next move starts from there.
gboolean OnControlFocused(GtkWidget*, GdkEvent*, gpointer data) {
    ControlView& view = ViewOf(data);
    const HWND handle = view.handle;
    if (winmodel::Focus() != handle) {
        view.frontEnd->QueueInput(handle, [handle] { winmodel::TakeFocus(handle); });
    }
    return FALSE;
}

void ControlView::Wire() {
    g_object_set_data(G_OBJECT(widget), "korvan-window", handle);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnControlFocused), Data());
    if (const int id = winmodel::ControlId(handle); id > 0) {
        // What tests and tools find a control by, whatever it is called.
        atk_object_set_accessible_id(gtk_widget_get_accessible(widget), std::to_string(id).c_str());
    }
}

void ControlView::Sync() {
    const DWORD style = winmodel::Style(handle);
    gtk_widget_set_visible(StateWidget(), (style & win::WS_VISIBLE) != 0);
    gtk_widget_set_sensitive(StateWidget(), (style & win::WS_DISABLED) == 0);
    SyncState(frontEnd->InputPendingFor(handle));
    frontEnd->SyncFocus(*this);
}

// ---- The kinds of control ----

class PushButtonView final : public ControlView {
  public:
    PushButtonView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = gtk_button_new_with_mnemonic(ToMnemonic(winmodel::Text(handle)).c_str());
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), Data());
    }

    void OnPlaced() override {
        if ((winmodel::Style(handle) & win::BS_TYPEMASK) == win::BS_DEFPUSHBUTTON) {
            gtk_widget_set_can_default(widget, TRUE);
            gtk_widget_grab_default(widget);
        }
    }

  private:
    void SyncState(bool) override {
        const std::string label = ToMnemonic(winmodel::Text(handle));
        if (label != gtk_button_get_label(GTK_BUTTON(widget))) {
            gtk_button_set_label(GTK_BUTTON(widget), label.c_str());
        }
    }
};

// A check box or a radio button: a toggle with a label of its own.
class ToggleView : public ControlView {
  protected:
    ToggleView(GtkFrontEnd& owner, HWND window, GtkWidget* toggle) : ControlView(owner, window) {
        widget = toggle;
        m_text = MakeLabel(winmodel::Text(handle), true);
        if ((winmodel::Style(handle) & win::BS_MULTILINE) == 0) {
            gtk_label_set_line_wrap(GTK_LABEL(m_text), FALSE);
        }
        gtk_container_add(GTK_CONTAINER(widget), m_text);
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), Data());
    }

    /// Shows the model's check, which differs from the widget's.
    virtual void ShowChecked(bool checked) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), checked);
    }

  private:
    void SyncState(bool userAhead) override {
        SetLabelText(m_text, winmodel::Text(handle), true);
        if (userAhead) return;
        const bool checked = winmodel::CheckState(handle) == static_cast<int>(win::BST_CHECKED);
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) != checked) {
            ShowChecked(checked);
        }
    }

    GtkWidget* m_text;
};

class CheckBoxView final : public ToggleView {
  public:
    CheckBoxView(GtkFrontEnd& owner, HWND window)
        : ToggleView(owner, window, gtk_check_button_new()) {}
};

class RadioButtonView final : public ToggleView {
  public:
    RadioButtonView(GtkFrontEnd& owner, HWND window)
        : ToggleView(owner, window, gtk_radio_button_new(nullptr)) {
        JoinRadioGroup();
    }

    // A radio button's membership is its radio group's, which GTK reports.
    void JoinGroupBox(AtkObject*) override {}

  private:
    void ShowChecked(bool checked) override {
        if (checked) {
            ToggleView::ShowChecked(true);
        } else {
            TurnRadioOff(widget);
        }
    }

    // Joins the GTK group of the radio buttons before it in its model group,
    // so that a reader hears them as one group.
    void JoinRadioGroup() {
        if ((winmodel::Style(handle) & win::WS_GROUP) != 0) return;
        const std::vector<HWND> siblings = winmodel::Children(win::GetParent(handle));
        for (auto at = std::find(siblings.begin(), siblings.end(), handle);
             at != siblings.begin();) {
            --at;
            if (const auto* earlier =
                    dynamic_cast<const RadioButtonView*>(frontEnd->FindView(*at))) {
                gtk_radio_button_join_group(GTK_RADIO_BUTTON(widget),
                                            GTK_RADIO_BUTTON(earlier->widget));
                return;
            }
            if ((winmodel::Style(*at) & win::WS_GROUP) != 0) return;
        }
    }
};

// A reader speaks the containers a control sits in, not its relations: the
// group box is a container of its own, holding the frame that draws it and,
// once the dialog is complete, the controls inside it (PutControlsInTheirGroups),
// so that "Core Clock" is heard with "Engine Settings" or "Memory Settings".
class GroupBoxView final : public ControlView {
  public:
    GroupBoxView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = gtk_fixed_new();
        m_frame = gtk_frame_new(nullptr);
        m_text = gtk_label_new_with_mnemonic(ToMnemonic(winmodel::Text(handle)).c_str());
        gtk_frame_set_label_widget(GTK_FRAME(m_frame), m_text);
        gtk_frame_set_label_align(GTK_FRAME(m_frame), 0.04f, 0.5f);
        gtk_fixed_put(GTK_FIXED(widget), m_frame, 0, 0);
        // A panel: the container a reader names as the focus enters it.
        atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_PANEL);
        // The frame only draws the box: the container carries its title.
        atk_object_set_role(gtk_widget_get_accessible(m_frame), ATK_ROLE_FILLER);
        SetAccessibleName(m_frame, "");
    }

    /// Moves a control's widget from the dialog's window into the group,
    /// where it keeps its place on the screen. A group destroyed first takes
    /// the widget along: the control's view then has none left to destroy.
    void Adopt(View& memberView) {
        GtkWidget* member = memberView.widget;
        GtkWidget* dialog = gtk_widget_get_parent(widget);
        GtkWidget* from = gtk_widget_get_parent(member);
        if (!GTK_IS_FIXED(dialog) || !GTK_IS_FIXED(from)) return;
        const auto at = [](GtkWidget* fixed, GtkWidget* child) {
            int x = 0;
            int y = 0;
            gtk_container_child_get(GTK_CONTAINER(fixed), child, "x", &x, "y", &y, nullptr);
            return std::pair<int, int>(x, y);
        };
        const auto [memberX, memberY] = at(from, member);
        const auto [groupX, groupY] = at(dialog, widget);
        g_object_ref(member);
        gtk_container_remove(GTK_CONTAINER(from), member);
        gtk_fixed_put(GTK_FIXED(widget), member, memberX - groupX, memberY - groupY);
        g_object_unref(member);
        g_object_add_weak_pointer(G_OBJECT(member),
                                  reinterpret_cast<gpointer*>(&memberView.widget));
    }

    /// The box's title as it is read: without its mnemonic's mark.
    std::string Title() const { return winmodel::SplitMnemonic(winmodel::Text(handle)).shown; }

  private:
    void OnPlaced() override {
        int width = 0;
        int height = 0;
        gtk_widget_get_size_request(widget, &width, &height);
        gtk_widget_set_size_request(m_frame, width, height);
    }
    // Hidden or disabled, the box leaves the controls inside it as they are.
    GtkWidget* StateWidget() override { return m_frame; }

    void SyncState(bool) override {
        SetLabelText(m_text, winmodel::Text(handle), true);
        SetAccessibleName(widget, Title());
    }

    GtkWidget* m_frame;
    GtkWidget* m_text;
};

class LabelView final : public ControlView {
  public:
    LabelView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = MakeLabel(winmodel::Text(handle), HasMnemonic());
        // A label one line high shows its text whole: wrapping would put
        // the rest below its frame, where another control may be.
        if (winmodel::TemplateRect(handle).cy < 2 * kLineHeightDu) {
            gtk_label_set_line_wrap(GTK_LABEL(widget), FALSE);
        }
    }

  private:
    void SyncState(bool) override { SetLabelText(widget, winmodel::Text(handle), HasMnemonic()); }
    bool HasMnemonic() const { return (winmodel::Style(handle) & win::SS_NOPREFIX) == 0; }
};

class PictureView final : public ControlView {
  public:
    PictureView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        m_picture = IsIcon() ? LoadIconPicture(winmodel::ImageId(handle))
                             : LoadBitmapPicture(winmodel::ImageId(handle));
        widget = gtk_drawing_area_new();
        g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), Data());
        // A picture without a text is decoration: a reader passes over an
        // unnamed filler as layout, instead of reading a resource number.
        atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_FILLER);
    }
    ~PictureView() override {
        if (m_picture != nullptr) g_object_unref(m_picture);
    }

  private:
    bool IsIcon() const { return (winmodel::Style(handle) & win::SS_TYPEMASK) == win::SS_ICON; }

    // A picture is drawn centred in its frame (or at its corner), shrunk to
    // fit rather than cut off where the font makes the frame smaller than
    // the image.
    static gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
        const PictureView& view = KindOf<PictureView>(data);
        if (view.m_picture == nullptr) return FALSE;
        const double width = gtk_widget_get_allocated_width(area);
        const double height = gtk_widget_get_allocated_height(area);
        const double imageWidth = gdk_pixbuf_get_width(view.m_picture);
        const double imageHeight = gdk_pixbuf_get_height(view.m_picture);
        const double scale = std::min({1.0, width / imageWidth, height / imageHeight});
        const bool centred =
            (winmodel::Style(view.handle) & win::SS_CENTERIMAGE) != 0 || view.IsIcon();
        const double left = centred ? (width - imageWidth * scale) / 2.0 : 0.0;
        const double top = centred ? (height - imageHeight * scale) / 2.0 : 0.0;
        cairo_translate(cr, left, top);
        cairo_scale(cr, scale, scale);
        gdk_cairo_set_source_pixbuf(cr, view.m_picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        return FALSE;
    }

    GdkPixbuf* m_picture;
};

// A field that an up-down control steps is, to a screen reader, a spin
// button: its accessible offers the number it shows as a value, and a step
// notifies the value's change, which a reader speaks as it speaks a spin
// button's. A changed text alone is not spoken without a key typed into it.
const char* FieldText(AtkValue* value) {
    GtkWidget* entry = gtk_accessible_get_widget(GTK_ACCESSIBLE(value));
    return entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
}

void GetFieldValue(AtkValue* value, GValue* number) {
    g_value_init(number, G_TYPE_DOUBLE);
    g_value_set_double(number, g_ascii_strtod(FieldText(value), nullptr));
}

void GetFieldValueAndText(AtkValue* value, gdouble* number, gchar** text) {
    const char* shown = FieldText(value);
    *number = g_ascii_strtod(shown, nullptr);
    if (text != nullptr) *text = g_strdup(shown);
}

void InitFieldValue(gpointer interface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(interface);
    value->get_current_value = GetFieldValue;
    value->get_value_and_text = GetFieldValueAndText;
}

GType FieldAccessibleType() {
    static const GType type = [] {
        GTypeQuery parent;
        g_type_query(GTK_TYPE_ENTRY_ACCESSIBLE, &parent);
        const GType made = g_type_register_static_simple(
            GTK_TYPE_ENTRY_ACCESSIBLE, "KorvanFieldAccessible", parent.class_size, nullptr,
            parent.instance_size, nullptr, GTypeFlags{});
        const GInterfaceInfo value{InitFieldValue, nullptr, nullptr};
        g_type_add_interface_static(made, ATK_TYPE_VALUE, &value);
        return made;
    }();
    return type;
}

void InitFieldClass(gpointer widgetClass, gpointer) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(widgetClass), FieldAccessibleType());
}

GType FieldType() {
    static const GType type = [] {
        GTypeQuery parent;
        g_type_query(GTK_TYPE_ENTRY, &parent);
        return g_type_register_static_simple(GTK_TYPE_ENTRY, "KorvanField", parent.class_size,
                                             InitFieldClass, parent.instance_size, nullptr,
                                             GTypeFlags{});
    }();
    return type;
}

class EditView final : public ControlView {
  public:
    EditView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        const DWORD style = winmodel::Style(handle);
        widget = GTK_WIDGET(g_object_new(FieldType(), nullptr));
        MakeOneLineField(widget);
        gtk_entry_set_has_frame(GTK_ENTRY(widget), (style & win::WS_BORDER) != 0);
        if (style & win::ES_RIGHT) gtk_entry_set_alignment(GTK_ENTRY(widget), 1.0f);
        g_signal_connect(widget, "changed", G_CALLBACK(OnChanged), Data());
    }

    // Named once the dialog is complete, when its up-down control is there.
    void NameAfterLabel(const std::string& name, GtkWidget* label) override {
        gtkfront::NameAfterLabel(widget, name, label);
        m_stepped = winmodel::UpDownOf(handle) != nullptr;
        ShowRole();
    }

  private:
    void SyncState(bool userAhead) override {
        if (!userAhead) {
            GtkEntry* entry = GTK_ENTRY(widget);
            const std::string text = winmodel::Text(handle);
            const bool changed = text != gtk_entry_get_text(entry);
            SetEntryText(entry, text);
            if (m_stepped && changed) {
                g_object_notify(G_OBJECT(gtk_widget_get_accessible(widget)), "accessible-value");
            }
        }
        SetReadOnly(widget, (winmodel::Style(handle) & win::ES_READONLY) != 0);
        ShowRole();
    }

    // A reader says "read only" of a text field, not of a spin button: a
    // read-only field stays a text, and its steps are spoken all the same.
    void ShowRole() {
        const bool spin = m_stepped && gtk_editable_get_editable(GTK_EDITABLE(widget));
        const AtkRole role = spin ? ATK_ROLE_SPIN_BUTTON : ATK_ROLE_TEXT;
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        if (atk_object_get_role(accessible) != role) atk_object_set_role(accessible, role);
    }

    static void OnChanged(GtkEditable* editable, gpointer data) {
        ControlView& view = ViewOf(data);
        const HWND handle = view.handle;
        std::string text = gtk_entry_get_text(GTK_ENTRY(editable));
        view.frontEnd->QueueInput(handle, [handle, text] { winmodel::TypeText(handle, text); });
    }

    bool m_stepped = false;  // an up-down control steps it
};

class ComboBoxView final : public ControlView {
  public:
    ComboBoxView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = gtk_combo_box_text_new_with_entry();
        GtkWidget* field = Field();
        MakeOneLineField(field);
        g_signal_connect(widget, "changed", G_CALLBACK(OnChanged), Data());
        g_signal_connect(field, "focus-in-event", G_CALLBACK(OnControlFocused), Data());
        g_object_set_data(G_OBJECT(field), "korvan-window", handle);
    }

    GtkWidget* FocusWidget() override { return Field(); }
    // The field is read with the combo box's name around it: named too, it
    // would be announced twice.
    void NameAfterLabel(const std::string& name, GtkWidget* label) override {
        gtkfront::NameAfterLabel(widget, name, label);
    }
    void JoinGroupBox(AtkObject* group) override {
        gtkfront::JoinGroupBox(widget, group);
        gtkfront::JoinGroupBox(Field(), group);
    }
    // The template's height includes the opened list; the closed box is as
    // tall as an edit field.
    int Height(int, BaseUnits units) const override {
        return ToPixels({0, 0, 0, 14}, units).height;
    }

  private:
    GtkWidget* Field() const { return gtk_bin_get_child(GTK_BIN(widget)); }

    void SyncState(bool userAhead) override {
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget);
        const std::vector<std::string> items = winmodel::ComboItems(handle);
        if (items != m_items) {
            gtk_combo_box_text_remove_all(combo);
            for (const std::string& item : items) {
                gtk_combo_box_text_append_text(combo, item.c_str());
            }
            m_items = items;
        }
        if (userAhead) return;
        const int selection = winmodel::ComboSelection(handle);
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != selection) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selection);
        }
        SetEntryText(GTK_ENTRY(Field()), winmodel::Text(handle));
    }

    static void OnChanged(GtkComboBox* combo, gpointer data) {
        ControlView& view = ViewOf(data);
        const HWND handle = view.handle;
        const int index = gtk_combo_box_get_active(combo);
        if (index >= 0) {
            view.frontEnd->QueueInput(
                handle, [handle, index] { winmodel::ChooseComboItem(handle, index); });
            return;
        }
        // Typed into the edit field: no item stays selected.
        std::string text = gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))));
        view.frontEnd->QueueInput(handle, [handle, text] { winmodel::TypeText(handle, text); });
    }

    std::vector<std::string> m_items;  // as last shown
};

gboolean DrawArrow(GtkWidget* area, cairo_t* cr, gpointer pointsUp) {
    const double width = gtk_widget_get_allocated_width(area);
    const double height = gtk_widget_get_allocated_height(area);
    const double size = std::max(2.0, std::min(width, height * 2.0) * 0.5);
    const double middleX = width / 2.0;
    const double middleY = height / 2.0;
    GdkRGBA colour;
    gtk_style_context_get_color(gtk_widget_get_style_context(area),
                                gtk_widget_get_state_flags(area), &colour);
    gdk_cairo_set_source_rgba(cr, &colour);
    const double half = size / 2.0;
    const double rise = pointsUp != nullptr ? -half / 2.0 : half / 2.0;
    cairo_move_to(cr, middleX - half, middleY - rise);
    cairo_line_to(cr, middleX + half, middleY - rise);
    cairo_line_to(cr, middleX, middleY + rise);
    cairo_close_path(cr);
    cairo_fill(cr);
    return FALSE;
}

// Two arrow buttons, stacked. A held arrow steps at once, then after a short
// delay at a steady rate, as the platform's up-down control does: each step
// is one UDN_DELTAPOS. It steps only while the pointer is still on the
// pressed arrow.
class UpDownView final : public ControlView {
  public:
    UpDownView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(widget), TRUE);
        m_upArrow = MakeArrow(true);
        m_downArrow = MakeArrow(false);
        gtk_box_pack_start(GTK_BOX(widget), m_upArrow, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(widget), m_downArrow, TRUE, TRUE, 0);
        atk_object_set_role(gtk_widget_get_accessible(widget), ATK_ROLE_PANEL);
    }
    ~UpDownView() override {
        if (m_repeatSource != 0) g_source_remove(m_repeatSource);
    }

    // Met alone (by the pointer, in a review of the screen), an arrow says
    // which field of which group it steps: the engine's and the memory's
    // "Core Clock" arrows differ.
    void EnterGroup(const std::string& group) override { m_group = group; }
    void NameAfterLabel(const std::string& name, GtkWidget* label) override {
        gtkfront::NameAfterLabel(widget, name, label);
        const std::string where = m_group.empty() ? "" : ", " + m_group;
        SetAccessibleName(m_upArrow, name + " up" + where);
        SetAccessibleName(m_downArrow, name + " down" + where);
    }

  private:
    static constexpr guint kRepeatDelayMs = 400;
    static constexpr guint kRepeatIntervalMs = 80;

    GtkWidget* MakeArrow(bool up) {
        GtkWidget* button = gtk_button_new();
        GtkWidget* area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(DrawArrow), up ? area : nullptr);
        gtk_container_add(GTK_CONTAINER(button), area);
        gtk_style_context_add_class(gtk_widget_get_style_context(button), "korvan-arrow");
        // The arrows never take the focus: the field they step keeps it.
        gtk_widget_set_can_focus(button, FALSE);
        gtk_widget_set_focus_on_click(button, FALSE);
        g_signal_connect(button, "clicked", G_CALLBACK(OnArrowClicked), Data());
        g_signal_connect(button, "button-press-event", G_CALLBACK(OnArrowPressed), Data());
        g_signal_connect(button, "button-release-event", G_CALLBACK(OnArrowReleased), Data());
        g_signal_connect(button, "grab-broken-event", G_CALLBACK(OnArrowGrabBroken), Data());
        return button;
    }

    void Step(GtkWidget* arrow) {
        const HWND window = handle;
        const bool up = arrow == m_upArrow;
        frontEnd->QueueInput(window, [window, up] { winmodel::ClickUpDownArrow(window, up); });
    }

    void StopRepeating() {
        if (m_repeatSource != 0) g_source_remove(m_repeatSource);
        m_repeatSource = 0;
        m_repeatingArrow = nullptr;
    }

    static gboolean RepeatStep(gpointer data) {
        UpDownView& view = KindOf<UpDownView>(data);
        if ((gtk_widget_get_state_flags(view.m_repeatingArrow) & GTK_STATE_FLAG_ACTIVE) != 0 &&
            gtk_widget_is_sensitive(view.m_repeatingArrow)) {
            view.Step(view.m_repeatingArrow);
        }
        view.m_repeatSource = g_timeout_add(kRepeatIntervalMs, RepeatStep, data);
        return G_SOURCE_REMOVE;
    }

    static gboolean OnArrowPressed(GtkWidget* arrow, GdkEventButton* event, gpointer data) {
        UpDownView& view = KindOf<UpDownView>(data);
        if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
        view.StopRepeating();
        view.Step(arrow);
        view.m_repeatingArrow = arrow;
        view.m_repeatSource = g_timeout_add(kRepeatDelayMs, RepeatStep, data);
        return FALSE;
    }

    static gboolean OnArrowReleased(GtkWidget*, GdkEventButton* event, gpointer data) {
        if (event->button == GDK_BUTTON_PRIMARY) KindOf<UpDownView>(data).StopRepeating();
        return FALSE;
    }

    // A box that opens while the arrow is held takes the pointer: the
    // release never reaches the arrow.
    static gboolean OnArrowGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
        KindOf<UpDownView>(data).StopRepeating();
        return FALSE;
    }

    // A pointer's click has stepped when the button went down; only a click
    // from elsewhere (a screen reader's action) steps here.
    static void OnArrowClicked(GtkButton* arrow, gpointer data) {
        GdkEvent* event = gtk_get_current_event();
        const bool fromPointer = event != nullptr && event->type == GDK_BUTTON_RELEASE;
        if (event != nullptr) gdk_event_free(event);
        if (!fromPointer) KindOf<UpDownView>(data).Step(GTK_WIDGET(arrow));
    }

    GtkWidget* m_upArrow;
    GtkWidget* m_downArrow;
    std::string m_group;                    // the title of the group box around it
    GtkWidget* m_repeatingArrow = nullptr;  // the arrow held down
    guint m_repeatSource = 0;               // the held arrow's next step
};

// A drag reaches the model once, where the thumb is released, as a
// trackbar's user ends a drag; keys and clicks on the trough move at once.
class TrackbarView final : public ControlView {
  public:
    TrackbarView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, nullptr);
        gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
        gtk_scale_set_digits(GTK_SCALE(widget), 0);
        gtk_range_set_round_digits(GTK_RANGE(widget), 0);
        gtk_range_set_increments(GTK_RANGE(widget), 1.0, 1.0);
        g_signal_connect(widget, "value-changed", G_CALLBACK(OnValueChanged), Data());
        g_signal_connect(widget, "button-press-event", G_CALLBACK(OnPressed), Data());
        g_signal_connect_after(widget, "button-release-event", G_CALLBACK(OnReleased), Data());
    }

    void NameAfterLabel(const std::string& name, GtkWidget* label) override {
        gtkfront::NameAfterLabel(widget, name, label);
    }

  private:
    void SyncState(bool userAhead) override {
        const winmodel::TrackbarState state = winmodel::Trackbar(handle);
        GtkRange* range = GTK_RANGE(widget);
        const bool rangeChanged = !m_shown || m_state.rangeMin != state.rangeMin ||
                                  m_state.rangeMax != state.rangeMax ||
                                  m_state.tickFrequency != state.tickFrequency;
        if (rangeChanged) ShowRange(state);
        if (!m_dragging && !userAhead &&
            std::lround(gtk_range_get_value(range)) != state.position) {
            gtk_range_set_value(range, state.position);
        }
        m_state = state;
        m_shown = true;
    }

    void ShowRange(const winmodel::TrackbarState& state) {
        const int lowest = std::min(state.rangeMin, state.rangeMax);
        const int highest = std::max(state.rangeMin, state.rangeMax);
        gtk_range_set_range(GTK_RANGE(widget), lowest, highest);
        GtkScale* scale = GTK_SCALE(widget);
        gtk_scale_clear_marks(scale);
        const DWORD style = winmodel::Style(handle);
        const bool bothSides = (style & win::TBS_BOTH) != 0;
        const auto addTick = [scale, bothSides](int value) {
            gtk_scale_add_mark(scale, value, GTK_POS_BOTTOM, nullptr);
            if (bothSides) gtk_scale_add_mark(scale, value, GTK_POS_TOP, nullptr);
        };
        const int span = highest - lowest;
        const int frequency = std::max(state.tickFrequency, 1);
        if ((style & win::TBS_AUTOTICKS) != 0 && span / frequency <= kMostTickMarks) {
            for (int value = lowest; value < highest; value += frequency) addTick(value);
        } else {
            addTick(lowest);
        }
        addTick(highest);
    }

    void MoveTo(double value) {
        const HWND window = handle;
        const int position = static_cast<int>(std::lround(value));
        frontEnd->QueueInput(window,
                             [window, position] { winmodel::MoveTrackbar(window, position); });
    }

    static void OnValueChanged(GtkRange* range, gpointer data) {
        TrackbarView& view = KindOf<TrackbarView>(data);
        if (!view.m_dragging) view.MoveTo(gtk_range_get_value(range));
    }

    static gboolean OnPressed(GtkWidget*, GdkEventButton*, gpointer data) {
        KindOf<TrackbarView>(data).m_dragging = true;
        return FALSE;
    }

    static gboolean OnReleased(GtkWidget* range, GdkEventButton*, gpointer data) {
        TrackbarView& view = KindOf<TrackbarView>(data);
        view.m_dragging = false;
        view.MoveTo(gtk_range_get_value(GTK_RANGE(range)));
        return FALSE;
    }

    winmodel::TrackbarState m_state{0, 0, 0, 0};  // as last shown
    bool m_shown = false;
    bool m_dragging = false;
};

// A class this front end does not know keeps its place, empty.
class UnknownView final : public ControlView {
  public:
    UnknownView(GtkFrontEnd& owner, HWND window) : ControlView(owner, window) {
        widget = gtk_drawing_area_new();
    }
};

// The one place that knows which view shows which model class and style:
// a new kind of control is a class above and a line here.
std::unique_ptr<ControlView> MakeViewOfKind(GtkFrontEnd& frontEnd, HWND control) {
    const DWORD style = winmodel::Style(control);
    switch (winmodel::Kind(control)) {
        case winmodel::WindowKind::Button:
            switch (style & win::BS_TYPEMASK) {
                case win::BS_AUTOCHECKBOX:
                    return std::make_unique<CheckBoxView>(frontEnd, control);
                case win::BS_AUTORADIOBUTTON:
                    return std::make_unique<RadioButtonView>(frontEnd, control);
                case win::BS_GROUPBOX:
                    return std::make_unique<GroupBoxView>(frontEnd, control);
                default:
                    return std::make_unique<PushButtonView>(frontEnd, control);
            }
        case winmodel::WindowKind::Static:
            switch (style & win::SS_TYPEMASK) {
                case win::SS_BITMAP:
                case win::SS_ICON:
                    return std::make_unique<PictureView>(frontEnd, control);
                default:
                    return std::make_unique<LabelView>(frontEnd, control);
            }
        case winmodel::WindowKind::Edit:
            return std::make_unique<EditView>(frontEnd, control);
        case winmodel::WindowKind::ComboBox:
            return std::make_unique<ComboBoxView>(frontEnd, control);
        case winmodel::WindowKind::UpDown:
            return std::make_unique<UpDownView>(frontEnd, control);
        case winmodel::WindowKind::Trackbar:
            return std::make_unique<TrackbarView>(frontEnd, control);
        case winmodel::WindowKind::Generic:
        case winmodel::WindowKind::Dialog:
        case winmodel::WindowKind::MessageBox:
            break;
    }
    return std::make_unique<UnknownView>(frontEnd, control);
}

}  // namespace

std::unique_ptr<View> MakeControlView(GtkFrontEnd& frontEnd, HWND control,
                                      const DialogView& dialog) {
    std::unique_ptr<ControlView> view = MakeViewOfKind(frontEnd, control);
    view->Wire();
    const GdkRectangle place = ToPixels(winmodel::TemplateRect(control), frontEnd.Units());
    gtk_widget_set_size_request(view->widget, place.width,
                                view->Height(place.height, frontEnd.Units()));
    gtk_widget_show_all(view->widget);
    gtk_fixed_put(GTK_FIXED(dialog.fixed), view->widget, place.x, place.y);
    view->OnPlaced();
    return view;
}

void NameControlsAfterLabels(GtkFrontEnd& frontEnd, const DialogView& dialog) {
    for (HWND control : winmodel::Children(dialog.handle)) {
        auto* view = dynamic_cast<ControlView*>(frontEnd.FindView(control));
        const View* label = frontEnd.FindView(winmodel::LabelOf(control));
        if (view == nullptr || label == nullptr) continue;
        view->NameAfterLabel(winmodel::SplitMnemonic(winmodel::Text(label->handle)).shown,
                             label->widget);
    }
}

void PutControlsInTheirGroups(GtkFrontEnd& frontEnd, const DialogView& dialog) {
    for (HWND control : winmodel::Children(dialog.handle)) {
        auto* view = dynamic_cast<ControlView*>(frontEnd.FindView(control));
        auto* group =
            dynamic_cast<GroupBoxView*>(frontEnd.FindView(winmodel::GroupBoxAround(control)));
        if (view == nullptr || group == nullptr) continue;
        group->Adopt(*view);
        view->JoinGroupBox(gtk_widget_get_accessible(group->widget));
        view->EnterGroup(group->Title());
    }
}

}  // namespace gtkfront
