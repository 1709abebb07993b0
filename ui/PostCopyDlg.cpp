/*
 * Sets up the finished-upload page as a placeholder, with back shown and next hidden.
 */
#include "ui/PostCopyDlg.h"

#include "ui/Navigation.h"

CPostCopyDlg::CPostCopyDlg(QWidget* parent)
    : CPlaceholderPage(kPostCopyPage, {"PostCopyDlgTitle", "PostCopyDlgText", true, false}, parent) {}
