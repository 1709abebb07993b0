/*
 * Upload progress page with no behaviour beyond the placeholder page.
 */
#include "ui/CopyDlg.h"

#include "ui/Navigation.h"

CCopyDlg::CCopyDlg(QWidget* parent)
    : CPlaceholderPage(kCopyPage, {"CopyDlgTitle", "CopyDlgText", true, false}, parent) {}
