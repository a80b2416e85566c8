create table t (id integer, name varchar2(20), price number, big number);
create table n (v number);
create table s (code varchar2(5));
insert into s values ('abcdefghijkl');
