"""A loopback FTP server for the tests: one user with full rights on a folder.

Prints the port it listens on (a free one) as its first line, then serves
until it is terminated. Options make it behave like the hosts people have:
a log-in folder below a shared root, names in cp932, no passive mode, TLS
offered or required, an idle limit.
"""
import argparse
import logging
import os
import subprocess
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, asynchat
from pyftpdlib.servers import FTPServer, ThreadedFTPServer
import time


def make_certificates(folder):
    """A test CA and a certificate for 127.0.0.1 signed by it, made anew for
    each server: ca.pem (to be trusted by the client) and server.pem (the
    server's certificate and key)."""
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Torimo Test CA")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "ext.cnf")
    with open(os.path.join(folder, "server.pem"), "w") as out:
        for name in ("server.crt", "server.key"):
            with open(os.path.join(folder, name)) as f:
                out.write(f.read())
    return os.path.join(folder, "server.pem")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--encoding", default="utf8",
                        help="the encoding of names on the wire (cp932 for older Japanese hosts)")
    parser.add_argument("--no-mlsd", action="store_true",
                        help="answer MLSD as unknown, as older hosts do")
    parser.add_argument("--login-folder", default="",
                        help="the folder below the root that the user logs in to (not locked in)")
    parser.add_argument("--no-passive", action="store_true", help="refuse PASV and EPSV")
    parser.add_argument("--no-active", action="store_true", help="refuse PORT and EPRT")
    parser.add_argument("--tls", choices=["none", "offered", "required"], default="none")
    parser.add_argument("--cert-dir", help="where the test CA and certificate are made (with --tls)")
    parser.add_argument("--idle-timeout", type=int, default=0,
                        help="close a control connection idle for this many seconds")
    parser.add_argument("--log", help="a file that gets one line per command: TLS or CLEAR, the command")
    parser.add_argument("--listing", choices=["endless", "drip"],
                        help="a hostile folder listing: one that never ends, "
                             "or one that comes a few bytes a second")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    encoding = args.encoding
    base = FTPHandler
    if args.tls != "none":
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
    log = open(args.log, "a", buffering=1) if args.log else None

    class Fs(AbstractedFS):
        # Logs in to the given folder; the whole root stays reachable, as on
        # hosts whose users share one tree.
        def __init__(self, root, cmd_channel):
            super().__init__(root, cmd_channel)
            if args.login_folder:
                self._cwd = "/" + args.login_folder.strip("/")

    class Handler(base):
        # Names travel in the chosen encoding (on disk they stay UTF-8).
        def decode(self, data):
            return data.decode(encoding, self.unicode_errors)

        def push(self, s):
            asynchat.async_chat.push(self, s.encode(encoding, "replace"))

        def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
            if encoding != "utf8" and cmd in ("LIST", "NLST", "MLSD"):
                if isproducer:
                    data = b"".join(iter(data.more, b""))
                data = data.decode("utf8").encode(encoding, "replace")
                isproducer = False
            return super().push_dtp_data(data, isproducer, file, cmd)

        def pre_process_command(self, line, cmd, arg):
            if log:
                secure = getattr(self, "_ssl_established", False)
                log.write("%s %s\n" % ("TLS" if secure else "CLEAR", cmd))
            return super().pre_process_command(line, cmd, arg)

    # Names that are not valid in the wire encoding (a cp932 name on a UTF-8
    # host) travel as the bytes they have on disk.
    Handler.unicode_errors = "surrogateescape"
    if args.listing:
        mode = args.listing

        class HostileListing:
            """An endless producer of listing lines, fast or dripping."""
            def __init__(self, mlsd):
                self.n = 0
                self.mlsd = mlsd

            def more(self):
                self.n += 1
                if self.mlsd:
                    line = "type=file;size=1;modify=20200101000000; photo%09d.jpg\r\n" % self.n
                else:
                    line = "-rw-r--r-- 1 u g 1 Jan 01 2020 photo%09d.jpg\r\n" % self.n
                if mode == "drip":
                    time.sleep(0.5)  # each connection has its own thread
                    return line[:1].encode()
                return (line * 1000).encode()

        plain = Handler

        class Handler(plain):  # noqa: F811
            def ftp_MLSD(self, path):
                self.push_dtp_data(HostileListing(True), isproducer=True, cmd="MLSD")
                return path

            def ftp_LIST(self, path):
                self.push_dtp_data(HostileListing(False), isproducer=True, cmd="LIST")
                return path

    Handler.authorizer = authorizer
    Handler.abstracted_fs = Fs
    Handler.auth_failed_timeout = 0  # no pause after a wrong password
    Handler.banner = "torimo test server ready"
    if args.idle_timeout:
        Handler.timeout = args.idle_timeout
    dropped = set()
    if args.no_mlsd:
        dropped |= {"MLSD", "MLST"}
    if args.no_passive:
        dropped |= {"PASV", "EPSV"}
    if args.no_active:
        dropped |= {"PORT", "EPRT"}
    if dropped:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in dropped}
    if args.tls != "none":
        Handler.certfile = make_certificates(args.cert_dir)
        # curl starts the TLS handshake on a data connection as soon as it is
        # connected, before the transfer command; pyftpdlib would close such
        # a connection as unexpected instead of answering the handshake.
        from pyftpdlib.handlers import TLS_DTPHandler

        class Dtp(TLS_DTPHandler):
            def readable(self):
                if getattr(self, "_ssl_accepting", False):
                    return True
                return super().readable()

        Handler.dtp_handler = Dtp
        Handler.tls_control_required = args.tls == "required"
        Handler.tls_data_required = args.tls == "required"

    server_class = ThreadedFTPServer if args.listing == "drip" else FTPServer
    server = server_class(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
