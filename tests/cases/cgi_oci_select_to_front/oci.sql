create table t (n integer, s varchar2(10), f double, v number);
insert into t values (1, 'a', 2.5, 10), (2, 'b', NULL, 2.5), (3, '', 0.125, NULL);
create table c (code varchar2(5));
insert into c values ('abcdefghijkl');
