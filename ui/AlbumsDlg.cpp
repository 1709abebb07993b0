/*
 * Albums page on the placeholder page; its text key changes when the command line brings files.
 */
#include "ui/AlbumsDlg.h"

#include "app/CmdLineInfo.h"
#include "ui/Navigation.h"

CAlbumsDlg::CAlbumsDlg(QWidget* parent)
    : CPlaceholderPage(kAlbumsPage, {"AlbumsDlgTitle", "AlbumsDlgText", false, true}, parent) {}

std::string CAlbumsDlg::TextKey() const {
  return CommandLine().hasFiles ? "AlbumsDlgTextUpl" : "AlbumsDlgText";
}
