#pragma once
// The albums page: the account's albums, the first page after login.
#include "ui/PlaceholderPage.h"

class CAlbumsDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit CAlbumsDlg(QWidget* parent = nullptr);

 protected:
  std::string TextKey() const override;
};
