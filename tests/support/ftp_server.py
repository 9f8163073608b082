"""A loopback FTP server for the tests: one user with full rights on a folder.

Prints the port it listens on (a free one) as its first line, then serves
until it is terminated.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, asynchat
from pyftpdlib.servers import FTPServer, ThreadedFTPServer
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--encoding", default="utf8",
                        help="the encoding of names on the wire (cp932 for older Japanese hosts)")
    parser.add_argument("--no-mlsd", action="store_true",
                        help="answer MLSD as unknown, as older hosts do")
    parser.add_argument("--listing", choices=["endless", "drip"],
                        help="a hostile folder listing: one that never ends, "
                             "or one that comes a few bytes a second")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    encoding = args.encoding

    class Handler(FTPHandler):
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

        base = Handler

        class Handler(base):  # noqa: F811
            def ftp_MLSD(self, path):
                self.push_dtp_data(HostileListing(True), isproducer=True, cmd="MLSD")
                return path

            def ftp_LIST(self, path):
                self.push_dtp_data(HostileListing(False), isproducer=True, cmd="LIST")
                return path

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0  # no pause after a wrong password
    Handler.banner = "torimo test server ready"
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items()
                              if k not in ("MLSD", "MLST")}

    server_class = ThreadedFTPServer if args.listing == "drip" else FTPServer
    server = server_class(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.close_all()


if __name__ == "__main__":
    sys.exit(main())
