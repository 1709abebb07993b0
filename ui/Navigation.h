#pragma once
// The wizard's road: which page "next" and "back" lead to from each page.
#include <string>

inline constexpr char kAlbumsPage[] = "AlbumsDlg";
inline constexpr char kLoginPage[] = "CLoginDlg";
inline constexpr char kCreateAccountPage[] = "CreateAccountDlg";
inline constexpr char kEditPhotosPage[] = "CEditPhotosDlg";
inline constexpr char kCopyPage[] = "CCopyDlg";
inline constexpr char kEditPhotoDetailPage[] = "CEditPhotoDetailDlg";
inline constexpr char kEditUserDetailPage[] = "CEditUserDetailDlg";
inline constexpr char kSendEmailPage[] = "SendEmailDlg";
inline constexpr char kPostCopyPage[] = "CPostCopyDlg";

// 0 next, -1 back, -2 a direct jump (no page is asked OnNext/OnBack).
enum class NavDirection { Next = 0, Back = -1, Jump = -2 };

struct NavStep {
  std::string target;  // "" when the page stays
  NavDirection direction = NavDirection::Next;
  bool passArgument = true;
};

struct NavContext {
  bool knownAlbumsEmpty = false;    // the album list holds no album
  std::string sendEmailOpenedFrom;  // the page that opened "SendEmailDlg"
};

// Where "next" leads from current ("" current: the login page).
NavStep NextStep(const std::string& current, const NavContext& context);
// Where "back" leads from current.
NavStep BackStep(const std::string& current, const NavContext& context);
