// Qt Widgets' common style pictures are left out of the programs linked
// with a static Qt (cmake/windows_link.cmake says why); QApplication still
// registers them at start, through this function, which the resource
// compiler would have written with them.  With nothing to register, it
// reports success, as the generated one does.
int qInitResources_qstyle()
{
    return 1;
}
