#pragma once
// The user's answer to a permission card.

enum class PermissionChoice { allowOnce, allowAlways, deny };
