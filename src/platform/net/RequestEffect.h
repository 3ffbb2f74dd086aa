#pragma once

// What a request does to what its server holds. A request that changes it (a post, a
// sign-in, a setting, a counted event) goes out once: Qt's HTTP stack sends a request
// again by itself, whatever its method, when its connection closes before any answer,
// after the server may well have done the work. A read goes as the stack likes.
//
// Every task factory of SessionManager takes one, so each caller says which its
// request is.
enum class RequestEffect { Reads, Changes };
