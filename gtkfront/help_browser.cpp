// Help without a viewer of compiled help: its pages, unpacked into the
// user's cache, go to the desktop's handler of web pages.
#include "gtkfront/gtk_front_end.h"
#include "helppages/help_pages.h"

namespace gtkfront {

bool GtkFrontEnd::ShowHelpPages(const std::string& chmFile) {
    const std::optional<std::string> topic =
        helppages::UnpackHelpPages(chmFile, g_get_user_cache_dir());
    if (!topic) return false;
    gchar* uri = g_filename_to_uri(topic->c_str(), nullptr, nullptr);
    if (uri == nullptr) return false;
    GError* error = nullptr;
    const gboolean shown = gtk_show_uri_on_window(nullptr, uri, GDK_CURRENT_TIME, &error);
    g_free(uri);
    if (error != nullptr) g_error_free(error);
    return shown != FALSE;
}

}  // namespace gtkfront
