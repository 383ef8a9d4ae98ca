// The program's icon, from the images compiled into the program.
#include "app/gui/ProgramIcon.h"

namespace zeftran {

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/zeftran/icons/zeftran-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace zeftran
