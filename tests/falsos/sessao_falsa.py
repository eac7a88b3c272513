#!/usr/bin/python3
"""The desktop's session manager as the toolkit sees it, on a private session bus, for the real app's tests.

It owns org.gnome.SessionManager and answers what GtkApplication asks of it (RegisterClient, Inhibit, Uninhibit,
IsInhibited), and gives each client the private object whose signals say the session is ending. Each call is printed
on standard output as one JSON line ({"chamada": ..., ...}), after the line "pronto". The test says when the session
is to end by calling br.qel.Teste.Sessao.PedirFim on /br/qel/Teste/Sessao: the manager then sends its clients
QueryEndSession, as a logout does, and prints what they answer (EndSessionResponse); br.qel.Teste.Sessao.Terminar
sends them EndSession, as a logout the person confirmed in spite of what held it.

Run with Debian's python3 (python3-gi): DBUS_SESSION_BUS_ADDRESS names the bus.
"""
import json
import sys

from gi.repository import Gio, GLib

GERENTE = """<node>
 <interface name="org.gnome.SessionManager">
  <method name="RegisterClient"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  <method name="UnregisterClient"><arg type="o" direction="in"/></method>
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
   <arg type="u" direction="in"/><arg type="u" direction="out"/></method>
  <method name="Uninhibit"><arg type="u" direction="in"/></method>
  <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
 </interface>
</node>"""
CLIENTE = """<node>
 <interface name="org.gnome.SessionManager.ClientPrivate">
  <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="Stop"/>
  <signal name="QueryEndSession"><arg type="u"/></signal>
  <signal name="EndSession"><arg type="u"/></signal>
  <signal name="CancelEndSession"/>
 </interface>
</node>"""
TESTE = """<node>
 <interface name="br.qel.Teste.Sessao">
  <method name="PedirFim"/>
  <method name="Terminar"/>
 </interface>
</node>"""

conexao = None
clientes = []
inibicoes = {}
proximo = [1]


def dizer(**campos):
    print(json.dumps(campos, ensure_ascii=False), flush=True)


def no_cliente(con, remetente, caminho, interface, metodo, parametros, chamada):
    if metodo == "EndSessionResponse":
        ok, motivo = parametros.unpack()
        dizer(chamada="EndSessionResponse", ok=ok, motivo=motivo)
    chamada.return_value(None)


def no_gerente(con, remetente, caminho, interface, metodo, parametros, chamada):
    p = parametros.unpack()
    if metodo == "RegisterClient":
        caminho_cliente = "/org/gnome/SessionManager/Client%d" % (len(clientes) + 1)
        no = Gio.DBusNodeInfo.new_for_xml(CLIENTE)
        con.register_object(caminho_cliente, no.interfaces[0], no_cliente, None, None)
        clientes.append((caminho_cliente, remetente))
        dizer(chamada="RegisterClient", app=p[0], cliente=caminho_cliente)
        chamada.return_value(GLib.Variant("(o)", (caminho_cliente,)))
    elif metodo == "UnregisterClient":
        dizer(chamada="UnregisterClient", cliente=p[0])
        chamada.return_value(None)
    elif metodo == "Inhibit":
        cookie = proximo[0]
        proximo[0] += 1
        inibicoes[cookie] = p
        dizer(chamada="Inhibit", app=p[0], motivo=p[2], flags=p[3], cookie=cookie)
        chamada.return_value(GLib.Variant("(u)", (cookie,)))
    elif metodo == "Uninhibit":
        inibicoes.pop(p[0], None)
        dizer(chamada="Uninhibit", cookie=p[0])
        chamada.return_value(None)
    elif metodo == "IsInhibited":
        chamada.return_value(GLib.Variant("(b)", (any(i[3] & p[0] for i in inibicoes.values()),)))


def no_teste(con, remetente, caminho, interface, metodo, parametros, chamada):
    if metodo == "PedirFim":
        dizer(chamada="PedirFim", clientes=len(clientes), inibido=bool(inibicoes))
        for caminho_cliente, destino in clientes:
            con.emit_signal(destino, caminho_cliente, "org.gnome.SessionManager.ClientPrivate", "QueryEndSession",
                            GLib.Variant("(u)", (0,)))
    elif metodo == "Terminar":
        # The person chose to end the session anyway: held or not, the clients are told it ends now.
        dizer(chamada="Terminar", clientes=len(clientes), inibido=bool(inibicoes))
        for caminho_cliente, destino in clientes:
            con.emit_signal(destino, caminho_cliente, "org.gnome.SessionManager.ClientPrivate", "EndSession",
                            GLib.Variant("(u)", (0,)))
    chamada.return_value(None)


def com_barramento(con, nome):
    global conexao
    conexao = con
    for xml, caminho, fn in ((GERENTE, "/org/gnome/SessionManager", no_gerente), (TESTE, "/br/qel/Teste/Sessao", no_teste)):
        no = Gio.DBusNodeInfo.new_for_xml(xml)
        con.register_object(caminho, no.interfaces[0], fn, None, None)


def com_nome(con, nome):
    print("pronto", flush=True)


def sem_nome(con, nome):
    print("não consegui o nome " + nome, file=sys.stderr, flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.gnome.SessionManager", Gio.BusNameOwnerFlags.NONE, com_barramento, com_nome, sem_nome)
GLib.MainLoop().run()
