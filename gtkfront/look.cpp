// The front end's look: the dialog font and its base units, the style sheet,
// the program's pictures and mnemonics.
#include <cmath>
#include <optional>
#include <string>

#include "framework/resources.h"
#include "gtkfront/gtk_front_end.h"

namespace gtkfront {
namespace {

// Stands in for the templates' 8-point "MS Sans Serif".
constexpr const char* kDialogFontFamily = "Sans";
constexpr double kTemplateFontPoints = 8.0;

// Dialog units leave no room for the theme's minimum sizes and paddings: an
// arrow button would grow to 34 x 30 pixels and cover its neighbours.
// The default button has a frame, as on the platform, in the theme's own
// colours so that a dark theme shows it too; read-only fields are styled
// apart (ReadOnlyStyle).
// The dialog font's family and size come first, from DialogFontPoints().
constexpr const char* kStyleSheet = R"css(
button, entry, combobox, combobox box, scale, check, radio, frame, label {
    min-height: 0;
    min-width: 0;
}
button {
    padding: 0 2px;
}
button.korvan-arrow {
    padding: 0;
    border-radius: 2px;
}
entry {
    padding: 0 3px;
}
combobox entry {
    padding: 0 3px;
}
combobox button {
    padding: 0 2px;
}
check, radio {
    min-width: 11px;
    min-height: 11px;
    margin: 0 4px 0 0;
    padding: 0;
}
checkbutton, radiobutton {
    padding: 0;
}
scale {
    padding: 0 6px;
}
scale trough {
    min-height: 4px;
}
scale slider {
    min-width: 10px;
    min-height: 14px;
    margin: -6px 0;
}
scale marks.top, scale marks.bottom {
    margin: 0;
}
scale mark indicator {
    min-height: 3px;
    min-width: 1px;
}
button.default {
    border-color: @theme_fg_color;
    box-shadow: inset 0 0 0 1px @theme_fg_color;
}
frame > border {
    border-radius: 2px;
}
menuitem {
    padding: 3px 12px;
}
)css";

// GTK's built-in theme offers each check and radio mark twice: as a vector
// image, which takes an SVG renderer loaded and started at a cost of about
// 5 ms of the start, and drawn in advance, the same pixels at these sizes.
// Under that theme the marks are taken drawn in advance.
constexpr const char* kBuiltInTheme = "Adwaita";
struct PreDrawnMark {
    const char* selector;
    const char* asset;
};
constexpr PreDrawnMark kPreDrawnMarks[] = {
    {"check:checked", "check-symbolic"},
    {"radio:checked", "bullet-symbolic"},
};

std::string PreDrawnMarksStyle() {
    std::string style;
    for (const PreDrawnMark& mark : kPreDrawnMarks) {
        const std::string path = std::string("/org/gtk/libgtk/theme/") + kBuiltInTheme +
                                 "/assets/" + mark.asset + ".symbolic.png";
        // A GTK without the pre-drawn image keeps its theme's own.
        if (!g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr,
                                  nullptr)) {
            continue;
        }
        style += std::string(mark.selector) +
                 " { -gtk-icon-source: -gtk-recolor(url(\"resource://" + path + "\")); }\n";
    }
    return style;
}

std::string ThemeInEffect() {
    // GTK_THEME ("Adwaita:dark") comes before the desktop's setting.
    if (const char* forced = g_getenv("GTK_THEME"); forced != nullptr && *forced != '\0') {
        const std::string theme = forced;
        return theme.substr(0, theme.find(':'));
    }
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    const std::string theme = name != nullptr ? name : "";
    g_free(name);
    return theme;
}

// A theme's named colour, as a brightness from 0 to 1; nullopt where the
// theme does not name it.
std::optional<double> ThemeBrightness(const char* name) {
    GtkStyleContext* context = gtk_style_context_new();
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_style_context_set_path(context, path);
    gtk_style_context_set_screen(context, gdk_screen_get_default());
    GdkRGBA colour;
    const bool found = gtk_style_context_lookup_color(context, name, &colour) != FALSE;
    gtk_widget_path_unref(path);
    g_object_unref(context);
    if (!found) return std::nullopt;
    return (colour.red + colour.green + colour.blue) / 3.0;
}

// A read-only field has the dialog's background, as on the platform, where
// that differs from an editable field's. A high-contrast theme gives both
// the same white: there the field is shaded towards the theme's text colour,
// which any theme keeps far from its background.
std::string ReadOnlyStyle() {
    constexpr double kLeastVisibleStep = 0.02;
    const std::optional<double> background = ThemeBrightness("theme_bg_color");
    const std::optional<double> field = ThemeBrightness("theme_base_color");
    const bool apart = background && field && std::fabs(*background - *field) >= kLeastVisibleStep;
    return std::string("entry.korvan-read-only { background-color: ") +
           (apart ? "@theme_bg_color" : "mix(@theme_bg_color, @theme_fg_color, 0.2)") + "; }\n";
}

struct ThemeFollowers {
    GtkCssProvider* marks;     // under GTK's built-in theme only
    GtkCssProvider* readOnly;  // made for each theme
};

void FollowTheme(GtkSettings*, GParamSpec*, gpointer data) {
    const auto& followers = *static_cast<ThemeFollowers*>(data);
    GdkScreen* screen = gdk_screen_get_default();
    GtkStyleProvider* marks = GTK_STYLE_PROVIDER(followers.marks);
    gtk_style_context_remove_provider_for_screen(screen, marks);
    if (ThemeInEffect() == kBuiltInTheme) {
        gtk_style_context_add_provider_for_screen(screen, marks,
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    GtkStyleProvider* readOnly = GTK_STYLE_PROVIDER(followers.readOnly);
    gtk_style_context_remove_provider_for_screen(screen, readOnly);
    gtk_css_provider_load_from_data(followers.readOnly, ReadOnlyStyle().c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, readOnly,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A font's size in points, from a description such as "Sans 14"; 0 when it
// names none.
double FontPoints(const char* description) {
    if (description == nullptr) return 0.0;
    PangoFontDescription* font = pango_font_description_from_string(description);
    const double points =
        pango_font_description_get_size_is_absolute(font)
            ? 0.0
            : static_cast<double>(pango_font_description_get_size(font)) / PANGO_SCALE;
    pango_font_description_free(font);
    return points;
}

PangoFontDescription* DialogFont() {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kDialogFontFamily);
    pango_font_description_set_size(
        font, static_cast<gint>(std::lround(DialogFontPoints() * PANGO_SCALE)));
    return font;
}

GdkPixbuf* LoadPicture(const win::ImageResource* image) {
    if (image == nullptr || image->fileBytes.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool loaded = gdk_pixbuf_loader_write(loader, image->fileBytes.data(),
                                                image->fileBytes.size(), nullptr) != FALSE &&
                        gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
    if (!loaded) gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (picture != nullptr) g_object_ref(picture);
    g_object_unref(loader);
    return picture;
}

}  // namespace

double DialogFontPoints() {
    GtkSettings* settings = gtk_settings_get_default();
    GParamSpec* property =
        g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-font-name");
    gchar* desktopFont = nullptr;
    g_object_get(settings, "gtk-font-name", &desktopFont, nullptr);
    const double desktopPoints = FontPoints(desktopFont);
    g_free(desktopFont);
    const double defaultPoints =
        property != nullptr ? FontPoints(G_PARAM_SPEC_STRING(property)->default_value) : 0.0;
    // A smaller desktop font leaves the templates' size: 8 points is small already.
    if (desktopPoints <= defaultPoints || defaultPoints <= 0.0) return kTemplateFontPoints;
    return kTemplateFontPoints * desktopPoints / defaultPoints;
}

BaseUnits MeasureBaseUnits() {
    PangoContext* context = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = DialogFont();
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    // A font that measures nothing still leaves a usable grid.
    return {width > 0 ? width / 52.0 : 6.0, height > 0 ? static_cast<double>(height) : 13.0};
}

GdkRectangle ToPixels(const winmodel::Rect& dialogUnits, BaseUnits units) {
    const auto across = [&units](int du) {
        return static_cast<int>(std::lround(du * units.x / 4.0));
    };
    const auto down = [&units](int du) {
        return static_cast<int>(std::lround(du * units.y / 8.0));
    };
    // Both edges are converted, so that neighbours meet as in dialog units.
    const int left = across(dialogUnits.x);
    const int top = down(dialogUnits.y);
    return {left, top, across(dialogUnits.x + dialogUnits.cx) - left,
            down(dialogUnits.y + dialogUnits.cy) - top};
}

void InstallStyle() {
    // With a point whatever the locale's decimal separator.
    char points[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(points, sizeof points, "%.2f", DialogFontPoints());
    const std::string styleSheet = std::string("* { font-family: ") + kDialogFontFamily +
                                   "; font-size: " + points + "pt; }\n" + kStyleSheet;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, styleSheet.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);

    // Kept for the rest of the process, to follow the user's theme.
    static ThemeFollowers followers{gtk_css_provider_new(), gtk_css_provider_new()};
    gtk_css_provider_load_from_data(followers.marks, PreDrawnMarksStyle().c_str(), -1, nullptr);
    FollowTheme(nullptr, nullptr, &followers);
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(FollowTheme),
                     &followers);
}

GdkPixbuf* LoadIconPicture(int id) {
    return LoadPicture(win::ProgramResources().FindIcon(id));
}

GdkPixbuf* LoadBitmapPicture(int id) {
    return LoadPicture(win::ProgramResources().FindBitmap(id));
}

std::string ToMnemonic(const std::string& text) {
    const winmodel::MnemonicText split = winmodel::SplitMnemonic(text);
    std::string mnemonic;
    for (size_t i = 0; i < split.shown.size(); ++i) {
        if (split.letter == i) mnemonic += '_';
        // GTK reads "__" as a literal underscore.
        mnemonic += split.shown[i] == '_' ? "__" : std::string(1, split.shown[i]);
    }
    return mnemonic;
}

}  // namespace gtkfront
