#pragma once

// Whether a request changes what its server holds (a post, a sign-in, a setting):
// such a one is sent once (DataTask::setSentOnce), a read as the network stack likes.
enum class QNRequestEffect { Reads, Changes };
