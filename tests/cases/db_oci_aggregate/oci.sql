create table n (k varchar2(5), v number, i integer, f double);
insert into n values ('A', 10, 5000000000, 1.0), ('A', 2.5, 7, 0.5), ('B', NULL, -3, 2.25);
create table s (code varchar2(5));
insert into s values ('abcdefghijkl');
create table r (code varchar2(10), name varchar2(10), n integer);
insert into r values ('a', 'x', 1), ('b', 'y', 2), ('c', NULL, 3);
