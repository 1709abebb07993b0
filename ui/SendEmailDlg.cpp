/*
 * Sets up the e-mail page as a placeholder, with both back and next shown.
 */
#include "ui/SendEmailDlg.h"

#include "ui/Navigation.h"

SendEmailDlg::SendEmailDlg(QWidget* parent)
    : CPlaceholderPage(kSendEmailPage, {"SendAlbumDlgTitle", "SendAlbumDlgText", true, true}, parent) {}
