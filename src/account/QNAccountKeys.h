#pragma once

// User-defaults keys of the account screens.

// Where builds before the current one kept the one-time token and the RSA public key
// of the last verification code asked for on the sign-up screen. The form keeps them
// itself now and removes these keys when it finds them.
inline constexpr char kVerifyTokenKey[] = "token";
inline constexpr char kVerifyPublicKeyKey[] = "pubkey";
