// The program's icon (resource 128) in the sizes the windows use.
#pragma once

#include <QIcon>

namespace zeftran {

QIcon programIcon();

}  // namespace zeftran
