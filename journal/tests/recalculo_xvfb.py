#!/usr/bin/python3
"""recalculo_xvfb.py WINDOW X,Y X,Y PENDIENTE SCREENSHOT

Run by recalculo_xvfb.sh on a real X server with a window manager, on the main
window WINDOW of a large year. Opens the entries page (the sidebar's item at the
first X,Y of the window), clicks the button at the second X,Y ("Recalcular
balance"), answers "Sí" to the question, and from then on takes
pictures of the main window as fast as it can until the progress window has gone.
The work is under way while the year's record of the change in progress
(PENDIENTE) exists: every picture taken after it was seen there must show the
progress window painted (its own background all round, its bar) and the main
window painted where the question was, and the pictures together at least two
different lengths of the bar. One picture of the work under way is saved in
SCREENSHOT.

Nothing here waits on the clock: the pictures are taken one after another, and
what each must show is told by the files and windows, not by when it was taken.
"""
import os
import struct
import subprocess
import sys
import time
import zlib

from Xlib import X, display

PREGUNTA = "Confirmación"
PROGRESO = "Recálculo de balance"

d = display.Display()
root = d.screen().root
CLIENTES = d.intern_atom("_NET_CLIENT_LIST")
NOMBRE = d.intern_atom("_NET_WM_NAME")
UTF8 = d.intern_atom("UTF8_STRING")
MARCO = d.intern_atom("_NET_FRAME_EXTENTS")


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def ventana(titulo):
    """The window manager's client window titled `titulo`, when mapped."""
    lista = root.get_full_property(CLIENTES, X.AnyPropertyType)
    for wid in lista.value if lista else []:
        w = d.create_resource_object("window", wid)
        try:
            nombre = w.get_full_property(NOMBRE, UTF8)
            if nombre and nombre.value.decode("utf-8") == titulo and \
                    w.get_attributes().map_state == X.IsViewable:
                return w
        except Exception:  # gone meanwhile
            pass
    return None


def rect(w, con_marco=False):
    """(x, y, width, height) on the screen: the client area, or with its frame."""
    g = w.get_geometry()
    t = w.translate_coords(root, 0, 0)
    x, y, l, r, a, b = -t.x, -t.y, 0, 0, 0, 0
    if con_marco:
        m = w.get_full_property(MARCO, X.AnyPropertyType)
        if m:
            l, r, a, b = m.value
    return (x - l, y - a, g.width + l + r, g.height + a + b)


def esperar(titulo):
    """The window a click opens: asked again every tenth of a second, for 30 s."""
    for _ in range(300):
        w = ventana(titulo)
        if w:
            return w
        time.sleep(0.1)
    fail("no window '%s'" % titulo)


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


class Foto:
    """A picture of an area of the screen (BGRX bytes), read by screen coordinates."""

    def __init__(self, area):
        self.area = area
        x, y, w, h = area
        self.datos = root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff).data

    def rgb(self, x, y):
        i = ((y - self.area[1]) * self.area[2] + x - self.area[0]) * 4
        return (self.datos[i + 2], self.datos[i + 1], self.datos[i])

    def tramo(self, y, x0, x1):
        """The bytes of row y from x0 to x1 (excluded), within the area."""
        ax, ay, aw, _ = self.area
        x0, x1 = max(x0, ax), min(x1, ax + aw)
        i = ((y - ay) * aw - ax) * 4
        return self.datos[i + x0 * 4:i + x1 * 4] if x0 < x1 else b""

    def png(self, path):
        _, _, w, h = self.area
        rgb = bytearray(w * h * 3)
        for c in range(3):
            rgb[c::3] = self.datos[2 - c::4]
        filas = b"".join(b"\0" + bytes(rgb[y * w * 3:(y + 1) * w * 3]) for y in range(h))

        def trozo(tipo, datos):
            return struct.pack(">I", len(datos)) + tipo + datos + struct.pack(">I", zlib.crc32(tipo + datos))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    trozo(b"IDAT", zlib.compress(filas)) + trozo(b"IEND", b""))


MOVIL = -1


def barra(foto, cliente):
    """The bar's filled length in pixels when the progress window is painted (MOVIL
    while it shows no length), else None.

    Painted: a margin of one colour (the window's own background) all round its
    area, and a band of at least ten rows across it in which every pixel but
    those of the percentage in the middle is the bar's fill (blue), its empty
    part (white) or the edge between them, the fill as long on each row."""
    x0, y0, w, h = cliente
    fondo = foto.rgb(x0 + 1, y0 + 1)
    for m in range(1, 6):
        for x in range(x0 + m, x0 + w - m):
            if foto.rgb(x, y0 + m) != fondo or foto.rgb(x, y0 + h - 1 - m) != fondo:
                return None
        for y in range(y0 + m, y0 + h - m):
            if foto.rgb(x0 + m, y) != fondo or foto.rgb(x0 + w - 1 - m, y) != fondo:
                return None
    columnas = list(range(x0 + 20, x0 + w * 2 // 5)) + list(range(x0 + w * 3 // 5, x0 + w - 20))
    largos = []
    for y in range(y0 + 6, y0 + h - 6):
        largo, azul, tonos = 0, -1, set()
        for i, x in enumerate(columnas):
            r, g, b = foto.rgb(x, y)
            if b > r + 60:
                largo, azul = largo + 1, i
                tonos.add((r, g, b))
            elif b < r + 20 and min(r, g, b) < 250 and i > azul + 3:  # not the fill, its edge or white
                largo = None
                break
        if largo is None:
            largos = []
            continue
        # The bar of a task that has told no total yet: stripes, not a fill.
        largos.append(largo if len(tonos) <= 4 else MOVIL)
        if len(largos) >= 10 and max(largos[-10:]) - min(largos[-10:]) <= 2:
            return largos[-5]
    return None


def recorte(foto, r):
    """The rows of rectangle r of a picture."""
    x, y, w, h = r
    return [foto.tramo(f, x, x + w) for f in range(y, y + h)]


def igual_fuera(filas, otras, r, marco):
    """Whether two pictures' rows of rectangle r are the same outside `marco`."""
    x, y, w, _ = r
    mx, my, mw, mh = marco
    for f, (fila, otra) in enumerate(zip(filas, otras)):
        tramos = [(x, x + w)] if not my <= y + f < my + mh else [(x, mx), (mx + mw, x + w)]
        for x0, x1 in tramos:
            i0, i1 = (max(x0, x) - x) * 4, (min(x1, x + w) - x) * 4
            if i0 < i1 and fila[i0:i1] != otra[i0:i1]:
                return False
    return True


def asentada(r):
    """A picture of r once two in a row are the same."""
    antes = Foto(r).datos
    for _ in range(100):
        ahora = Foto(r).datos
        if ahora == antes:
            return ahora
        antes = ahora
    fail("the window never stopped changing")


def pagina(wid, area, item):
    """Opens the sidebar's `item`: the page, right of the sidebar, changes once its
    list is read (the program paints nothing meanwhile), then settles."""
    x, y, w, h = area
    derecha = (x + 300, y, w - 300, h)
    antes = asentada(derecha)
    xdotool("mousemove", "--window", wid, item[0], item[1], "click", 1)
    xdotool("mousemove", "--window", wid, 100, h - 100)  # off the buttons: no hover, no tooltip
    for _ in range(300):
        if Foto(derecha).datos != antes:
            asentada(derecha)
            return
        time.sleep(0.1)
    fail("the page did not change")


def main():
    wid, item, boton = int(sys.argv[1], 0), sys.argv[2].split(","), sys.argv[3].split(",")
    pendiente, captura = sys.argv[4], sys.argv[5]
    area = rect(d.create_resource_object("window", wid))
    pagina(wid, area, item)
    xdotool("mousemove", "--window", wid, boton[0], boton[1], "click", 1)
    xdotool("mousemove", "--window", wid, 100, area[3] - 100)  # off the buttons: no hover, no tooltip
    pregunta = esperar(PREGUNTA)
    tapado = rect(pregunta, True)
    xdotool("windowfocus", "--sync", pregunta.id)
    xdotool("key", "Return")  # "Sí"

    # Each picture taken while the work runs is judged before the next is taken.
    visto, largos, bajo_pregunta, guardada = False, [], [], None
    for _ in range(5000):
        trabajando = os.path.exists(pendiente)
        dialogo = ventana(PROGRESO)
        try:
            marco, cliente = (rect(dialogo, True), rect(dialogo)) if dialogo else (None, None)
            foto = Foto(area)
            # Where it was all through the picture: not one taken as it went.
            if dialogo and (not ventana(PROGRESO) or rect(dialogo) != cliente):
                break
        except Exception:  # gone between the questions
            break
        if dialogo:
            visto = True
        elif visto:
            break
        if not trabajando:
            continue
        n = len(largos) + 1
        if not dialogo:
            fail("picture %d: the recalculation runs and its window is not there" % n)
        largo = barra(foto, cliente)
        if largo is None:
            foto.png(captura)
            fail("picture %d: the progress window is not painted (saved in %s)" % (n, captura))
        largos.append(largo)
        bajo_pregunta.append((recorte(foto, tapado), marco))
        if guardada is None or largo >= 0:
            guardada = foto
    if not visto:
        fail("no progress window")
    if not largos:
        fail("no picture while the recalculation ran")

    # Where the question was and the progress window is not, each picture shows
    # the main window as it is once all is over and its painting has settled.
    asentada(tapado)
    despues = recorte(Foto(area), tapado)
    for n, (filas, marco) in enumerate(bajo_pregunta, 1):
        if not igual_fuera(filas, despues, tapado, marco):
            fail("picture %d: the main window is not painted where the question was" % n)
    print("%d pictures while the recalculation ran, bar lengths %s" % (len(largos), largos))
    guardada.png(captura)
    largos = [x for x in largos if x != MOVIL]
    if largos != sorted(largos):
        fail("the bar went back")
    if len(set(largos)) < 2:
        fail("the bar did not move")


main()
